// The handset on a machine whose sound devices cannot be opened: the call connects, the
// window says which devices are missing in a message box, and the status stays "Connected".
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include "engine/phone_engine.h"
#include "media/device_audio_engine.h"
#include "tests/support/sip_texts.h"
#include "tests/ui/support/ui_app.h"
#include "tests/ui/support/window_harness.h"
#include "ui/handset_layout.h"

namespace talvo {
namespace {

class NoSoundDevices final : public AudioDevices {
  public:
    std::unique_ptr<MicrophoneInput> openMicrophone(const std::string&) override { return nullptr; }
    std::unique_ptr<SpeakerOutput> openSpeaker() override { return nullptr; }
};

TEST(SoundDeviceWindowTest, AMissingSoundDeviceIsToldInAMessageBoxAndTheCallGoesOn) {
    test::WindowHarness h;
    h.window->engine().configureAudio(
        std::make_unique<DeviceAudioEngine>(std::make_unique<NoSoundDevices>()), 1, "", {});
    ASSERT_TRUE(h.startRegistered());
    // Start-up may have its own boxes (the tray icon's, on a desktop without a tray).
    h.messages.clear();
    h.window->dialBox().setEditText("1002");
    QTest::mouseClick(h.window->control(handset::kCall), Qt::LeftButton);
    auto invite = h.sipSwitch.receiveStarting("INVITE ");
    ASSERT_TRUE(invite);
    h.sipSwitch.send(invite->from,
                     test::withBody(test::answerTo(*invite, "200 OK"), test::kPeerSdp));
    ASSERT_TRUE(h.waitForText(handset::kStatus, "Connected"));
    ASSERT_TRUE(test::waitUntil([&] { return !h.messages.empty(); }));
    ASSERT_EQ(h.messages.size(), 1u) << h.messages[1].first.toStdString();
    EXPECT_EQ(h.messages[0].second, "Sound Device");
    EXPECT_TRUE(h.messages[0].first.startsWith(
        "Sound devices unavailable: neither the microphone nor the speaker could be opened."))
        << h.messages[0].first.toStdString();
    EXPECT_EQ(h.text(handset::kStatus), "Connected");
}

}  // namespace
}  // namespace talvo
