// On a machine without sound devices (as build machines are) the PortAudio backend must fail
// quietly and at once. With devices present these tests would play and record for real, so
// they stand aside.
#include <gtest/gtest.h>

#include "media/audio_engine.h"
#include "media/portaudio_device_catalogue.h"
#include "media/sound_resources.h"
#include "media/wav_key_tone_player.h"

namespace talvo {
namespace {

bool noSoundDevices() {
    PortAudioDeviceCatalogue catalogue;
    return catalogue.captureDevices() == std::vector<std::string>{"default"} &&
           catalogue.playbackDevices() == std::vector<std::string>{"default"};
}

TEST(PortAudioEngine, WithoutDevicesEveryStartFailsQuietly) {
    if (!noSoundDevices()) GTEST_SKIP() << "this machine has sound devices";
    auto engine = makePortAudioEngine();
    auto ring = std::make_unique<PlayoutRing>();
    auto queue = std::make_unique<CaptureQueue>();
    EXPECT_FALSE(engine->startPlayback(*ring, 0xFFFF));
    EXPECT_FALSE(engine->openCapture("USB Audio", *queue));
    EXPECT_FALSE(engine->openCapture("", *queue));
    EXPECT_FALSE(engine->startEchoCancelling(*queue));
    engine->setPlaybackVolume(0x8000);
    engine->stopEchoCancelling();
    engine->closeCapture();
    engine->stopAll();
    EXPECT_TRUE(queue->empty());
}

TEST(PortAudioEngine, WithoutDevicesKeyTonesPlayNothingAndNeverBlock) {
    if (!noSoundDevices()) GTEST_SKIP() << "this machine has sound devices";
    WavKeyTonePlayer player(std::string(TALVO_SOURCE_DIR) + "/resources/sounds/");
    EXPECT_TRUE(player.has(kCallSound));
    for (int sound = kFirstToneSound; sound <= kLastToneSound; ++sound) player.play(sound);
}

}  // namespace
}  // namespace talvo
