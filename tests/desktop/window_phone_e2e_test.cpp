// The handset program on an X display against the substitute operator, driven as a subscriber
// drives it: the first start asks for the login and the sound devices, the phone registers,
// the number of the echo line is keyed in and called with the CALL key, speech comes back,
// CALL END hangs up and POWER ends the program. Runs under a virtual X server (the test
// command starts one). With TALVO_SCREENSHOT_DIR set, pictures of the handset at rest and
// during the call are saved there for the documentation:
//
//   xvfb-run -a env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 TALVO_SCREENSHOT_DIR=docs
//       build/tests/talvo_desktop_tests
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/window_phone.h"
#include "engine/account_store.h"
#include "engine/dialed_numbers.h"
#include "engine/phone_engine.h"
#include "engine/volume_settings.h"
#include "media/wav_file.h"
#include "records/call_log_store.h"
#include "tests/support/audio_compare.h"
#include "tests/support/operator_fixture.h"
#include "tests/ui/support/ui_app.h"
#include "ui/account_dialog.h"
#include "ui/audio_dialog.h"
#include "ui/handset_layout.h"
#include "ui/keypad_keys.h"
#include "ui/message_box.h"
#include "ui/phone_window.h"
#include "ui/scrolling_banner.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

constexpr const char* kBanner = "Welcome to TALVO PHONE  *  dial 600 to test";

QAbstractButton* buttonCaptioned(QWidget* dialog, const QString& caption) {
    for (auto* button : dialog->findChildren<QAbstractButton*>())
        if (button->text() == caption) return button;
    return nullptr;
}

QWidget* keypadKey(PhoneWindow& window, char digit) {
    for (const KeypadKey& key : kKeypadKeys)
        if (key.text[0] == digit) return window.control(key.id);
    return nullptr;
}

void saveScreenshot(PhoneWindow& window, const char* name) {
    const char* dir = std::getenv("TALVO_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    EXPECT_TRUE(window.grab().save(QString::fromLocal8Bit(dir) + "/" + name)) << name;
}

std::string fileText(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

class WindowPhoneE2eTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb") ||
            qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (QT_QPA_PLATFORM=xcb and DISPLAY)";
        test::ensureUiApp();
        MessageBoxes::setRecorder([this](const QString& text, const QString& caption) {
            messages.push_back((caption + ": " + text).toStdString());
        });
        ASSERT_TRUE(
            op.start({"--banner", kBanner, "--media-ports", test::OperatorFixture::kMediaPorts}));
        home = op.directory() + "/home";
        std::filesystem::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("HOMEDRIVE");
        ::unsetenv("HOMEPATH");
        std::string error;
        ASSERT_TRUE(writeWavFile(path("speech.wav"), speech, error)) << error;
    }
    void TearDown() override { MessageBoxes::setRecorder({}); }

    std::string path(const std::string& name) const { return op.directory() + "/" + name; }
    std::string homeFile(const std::string& name) const { return home + "/" + name; }

    bool waitForText(int id, const QString& text, std::chrono::milliseconds timeout = 15s) {
        return test::waitUntil([&] { return phone->window()->controlText(id) == text; }, timeout);
    }

    // How well the speech, through the codec, is found in what the speaker played.
    double echoArrival() {
        std::vector<std::int16_t> received;
        std::string error;
        EXPECT_TRUE(readWavFile(path("speaker.wav"), received, error)) << error;
        std::vector<std::int16_t> coded = test::throughCodec(speech);
        double best = 0;
        for (std::size_t second = 1; second + 1 < coded.size() / 8000; ++second)
            best =
                std::max(best, test::bestAlignedCorrelation(coded, received, second * 8000, 8000));
        return best;
    }

    test::OperatorFixture op;
    std::string home;
    std::vector<std::int16_t> speech = test::speechLikeSignal(12.0);
    std::vector<std::string> messages;
    std::unique_ptr<WindowPhone> phone;
};

TEST_F(WindowPhoneE2eTest, FirstStartLogsInRegistersAndCallsTheEchoLineByItsKeys) {
    PhoneOptions options;
    options.deploymentFile = op.deploymentPath();
    options.audio.captureFile = path("speech.wav");
    options.audio.playbackFile = path("speaker.wav");
    options.audio.legacyCapture = true;
    phone = std::make_unique<WindowPhone>(options);

    // No saved account: "Account Setting" comes first; the login is typed and Login pressed.
    // No saved sound devices: "Audio Setting" follows and is taken with OK.
    std::vector<QString> dialogs;
    test::onNextModal([&](QWidget* modal) {
        dialogs.push_back(modal->windowTitle());
        auto* account = qobject_cast<AccountDialog*>(modal);
        ASSERT_NE(account, nullptr);
        QTest::keyClicks(account->userNameEdit(), "1001");
        QTest::keyClicks(account->passwordEdit(), "1234");
        if (!account->saveAccountBox()->isChecked())
            QTest::mouseClick(account->saveAccountBox(), Qt::LeftButton);
        test::onNextModal([&](QWidget* next) {
            dialogs.push_back(next->windowTitle());
            ASSERT_NE(qobject_cast<AudioDialog*>(next), nullptr);
            QTest::mouseClick(buttonCaptioned(next, "OK"), Qt::LeftButton);
        });
        QTest::mouseClick(buttonCaptioned(account, "Login"), Qt::LeftButton);
    });
    std::optional<int> ended = phone->start();
    ASSERT_FALSE(ended) << "the program ended at start-up with " << *ended;
    EXPECT_EQ(dialogs, (std::vector<QString>{"Account Setting", "Audio Setting"}));
    PhoneWindow& window = *phone->window();
    std::optional<int> exitCode;
    window.setProcessEnd([&](int code) { exitCode = code; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(QGuiApplication::platformName(), "xcb");

    ASSERT_TRUE(waitForText(handset::kStatus, "Registered"))
        << window.controlText(handset::kStatus).toStdString();
    EXPECT_TRUE(waitForText(handset::kBalance, "12.50 USD"));
    EXPECT_TRUE(test::waitUntil([&] { return window.banner().text() == kBanner; }));
    if (std::getenv("TALVO_SCREENSHOT_DIR")) test::waitUntil([] { return false; }, 6s);
    saveScreenshot(window, "phone-window.png");

    for (char digit : std::string("600"))
        QTest::mouseClick(keypadKey(window, digit), Qt::LeftButton);
    EXPECT_EQ(window.dialBox().currentText(), "600");
    QTest::mouseClick(window.control(handset::kCall), Qt::LeftButton);
    ASSERT_TRUE(waitForText(handset::kStatus, "Connected"));
    // Long enough for the capture file's speech to go round the echo line.
    ASSERT_TRUE(waitForText(handset::kDuration, "0:07 ", 15s));
    saveScreenshot(window, "phone-window-call.png");
    QTest::mouseClick(window.control(handset::kCallEnd), Qt::LeftButton);
    EXPECT_TRUE(waitForText(handset::kStatus, "Call Disconnected"));
    EXPECT_TRUE(test::waitUntil([&] {
        std::lock_guard<std::recursive_mutex> guard(window.engine().lock());
        return window.engine().callState == kCallIdle;
    }));

    QTest::mouseClick(window.control(handset::kPower), Qt::LeftButton);
    EXPECT_EQ(exitCode, 1);
    // A virtual X server has no notification area.
    EXPECT_EQ(messages, (std::vector<std::string>{"TALVO PHONE: Unable to Set Tary Icon"}));

    // What the run leaves: the saved login, the number in the recent list and the dialed
    // log, both volume files, and the echo of the speech in what the speaker played.
    EXPECT_EQ(fileText(homeFile(kDialedNumberFile)), "600\r\n");
    CallLogEntry dialed =
        decodeCallLogRecord(fileText(homeFile(callLogFileName(CallLogKind::Dialed)))
                                .substr(0, kCallLogRecordSize)
                                .data());
    EXPECT_EQ(dialed.number, "600");
    EXPECT_FALSE(dialed.duration.empty());
    EXPECT_TRUE(std::filesystem::exists(homeFile(kMicVolumeFile)));
    EXPECT_TRUE(std::filesystem::exists(homeFile(kSpeakerVolumeFile)));
    EXPECT_EQ(std::filesystem::file_size(homeFile(kAccountFile)), 150u);
    phone.reset();
    EXPECT_GT(echoArrival(), 0.6);

    // The next start asks nothing: the saved login registers at once.
    options.audio = {};
    options.audio.nullAudio = true;
    phone = std::make_unique<WindowPhone>(options);
    test::onNextModal([&](QWidget* modal) {
        ADD_FAILURE() << "unexpected dialog " << modal->windowTitle().toStdString();
        modal->close();
    });
    ASSERT_FALSE(phone->start());
    phone->window()->setProcessEnd([&](int code) { exitCode = code; });
    EXPECT_TRUE(waitForText(handset::kStatus, "Registered"));
    EXPECT_EQ(phone->window()->dialBox().itemText(0), "600");
    QTest::mouseClick(phone->window()->control(handset::kPower), Qt::LeftButton);
}

}  // namespace
}  // namespace talvo
