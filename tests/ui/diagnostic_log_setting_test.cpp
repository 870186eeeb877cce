// The window's own switch for the diagnostic log: About > "Keep a diagnostic log" turns the log
// on and off at once and keeps the choice, and the next start of the window program writes
// the log by itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/volume_settings.h"
#include "platform/diagnostic_log.h"
#include "tests/support/child_process.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/support/ui_app.h"
#include "tests/ui/support/window_harness.h"
#include "ui/about_dialog.h"
#include "ui/diagnostic_log_setting.h"
#include "ui/phone_commands.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

// Returns the whole file as bytes; a file that is missing or not yet created gives an empty
// string, so the polling loop below can read the log before the phone has written it.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Pointing XDG_STATE_HOME at a fresh temporary directory puts the log at a known path and keeps it
// out of the real state directory.
TEST(DiagnosticLogSettingTest, TheAboutBoxTurnsTheLogOnAndOffAndKeepsTheChoice) {
    test::TempDir state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    // The expected log path is derived from the state directory, for example
    // "<tmp>/talvo-phone/talvo-phone.log".
    const std::string log = state.path() + "/talvo-phone/talvo-phone.log";
    test::WindowHarness h;
    h.initialiseOffline();
    // The log must start closed, so the first click is seen to open it rather than finding it
    // already open.
    ASSERT_FALSE(diagnostic_log::isOpen());

    // Each round opens About, clicks the box once, and closes it.
    auto clickInAbout = [&](bool expectChecked) {
        // The hook is set before the About command runs, because the modal dialog blocks
        // runCommand until it is closed; the hook does its checks while the dialog is open.
        test::onNextModal([&](QWidget* modal) {
            auto* about = qobject_cast<AboutDialog*>(modal);
            ASSERT_NE(about, nullptr);
            // `expectChecked` is the state after the click, so before the click the box must show
            // the opposite.
            EXPECT_EQ(about->keepLog().isChecked(), !expectChecked);
            QCheckBox& box = about->keepLog();
            // The click goes to the centre of the box, as a user's would, rather than calling
            // setChecked, so the dialog's own click handling is what turns the log on or off.
            QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
            EXPECT_EQ(box.isChecked(), expectChecked);
            // The About text names the log's path only while the log is on; the full text is
            // printed if this fails.
            EXPECT_EQ(about->logText().contains(QString::fromStdString(log)), expectChecked)
                << about->logText().toStdString();
            // Accepting closes the modal, which lets runCommand return to the test.
            about->accept();
        });
        h.window->runCommand(command::kAbout, false);
    };

    clickInAbout(true);
    EXPECT_TRUE(diagnostic_log::isOpen());
    EXPECT_EQ(diagnostic_log::path(), log);
    // diagnosticLogKept reads the saved choice back from the record files, so this checks that the
    // choice was saved and not only applied.
    EXPECT_TRUE(diagnosticLogKept(h.files));
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    // Masking with 0777 keeps only the permission bits: the log file must be readable and writable
    // by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((state.path() + "/talvo-phone").c_str(), &st), 0);
    // The directory holding the log must also be private to its owner (0700).
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    clickInAbout(false);
    EXPECT_FALSE(diagnostic_log::isOpen());
    EXPECT_FALSE(diagnosticLogKept(h.files));
    // The file is still there after the log is turned off, and it must hold both the on and off
    // notices in the "[info] " form.
    const std::string text = readFile(log);
    EXPECT_NE(text.find("[info] "), std::string::npos) << text;
    EXPECT_NE(text.find("diagnostic log turned on"), std::string::npos) << text;
    EXPECT_NE(text.find("diagnostic log turned off"), std::string::npos) << text;
    ::unsetenv("XDG_STATE_HOME");
}

TEST(DiagnosticLogSettingTest, AWindowStartWithTheSettingOnWritesTheLog) {
    // A PIN that no identifier, port or counter of a short session spells by chance.
    const std::string pin = "80417326";
    test::OperatorFixture op;
    ASSERT_TRUE(op.start({"--account", "1001:" + pin}));
    test::TempDir home;
    RecordFiles files(home.prefix());
    saveDeviceChoice(files, {"default", "default"});
    const char on = '1';
    // A single byte '1' written into the setting file is the saved "on" choice that the new
    // process must find at start.
    ASSERT_TRUE(files.replaceWhole(kDiagnosticLogSettingFile, &on, 1));
    // XDG_STATE_HOME is passed empty to the child, so the expected log falls back to
    // HOME/.local/state under the temporary home.
    const std::string log = home.path() + "/.local/state/talvo-phone/talvo-phone.log";

    // The child runs with no display variables and the offscreen platform, so the window program
    // starts without a screen.
    test::ChildProcess phone;
    ASSERT_TRUE(phone.start(
        test::PhoneProcess::program(), {"--audio", "null", "--user", "1001", "--password", pin},
        {"HOME=" + home.path(), op.deploymentEnvironment(),
         "DISPLAY=", "WAYLAND_DISPLAY=", "XDG_STATE_HOME=", "QT_QPA_PLATFORM=offscreen"}));
    std::string text;
    // Polls every 100 ms for up to 150 rounds (about 15 seconds), stopping as soon as the log
    // shows registration.
    for (int i = 0; i < 150 && text.find("status: Registered") == std::string::npos; ++i) {
        std::this_thread::sleep_for(100ms);
        text = readFile(log);
    }
    ::kill(phone.pid(), SIGTERM);
    // After SIGTERM the process must end within 10 seconds with exit code 1.
    EXPECT_EQ(phone.waitForExit(10s), 1);
    // The log is read again after the process has ended, so lines written while it shut down are
    // included too.
    text = readFile(log);
    EXPECT_NE(text.find("] talvo-phone "), std::string::npos) << text;
    EXPECT_NE(text.find(" started (window, process "), std::string::npos) << text;
    EXPECT_NE(text.find("] status: Registered"), std::string::npos) << text;
    EXPECT_NE(text.find("] SIP sent to 127.0.0.1:"), std::string::npos) << text;
    // The password given on the command line and used in registration must never be written to the
    // log.
    EXPECT_EQ(text.find(pin), std::string::npos) << text;
}

}  // namespace
}  // namespace talvo
