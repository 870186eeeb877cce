// The handset program as a process. One handset per user: a second start of the same program
// hands over to the running copy, which comes to the front, and ends without a window of its
// own. Asked to end by a signal, it leaves the way Exit does.
#include "ui/single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <string>

#include "engine/volume_settings.h"
#include "records/record_files.h"
#include "tests/support/child_process.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/support/ui_app.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

// The handset program under a name of this test's own, so that no other copy of the program
// running on the machine counts.
class RenamedPhone {
  public:
    RenamedPhone() : path_(dir_.path() + "/talvo-si-" + std::to_string(::getpid())) {
        std::filesystem::copy_file(test::PhoneProcess::program(), path_);
    }
    const std::string& path() const { return path_; }

  private:
    test::TempDir dir_;
    std::string path_;
};

// Starts `program` in the window mode, without sound devices, with standard error merged into
// the output the test reads.
bool startWindowPhone(test::ChildProcess& process, const std::string& program,
                      const test::OperatorFixture& op, const std::string& home) {
    return process.start("/bin/sh",
                         {"-c", "exec \"$0\" \"$@\" 2>&1", program, "--trace", "--user", "1001",
                          "--password", "1234", "--audio", "null"},
                         {"HOME=" + home, op.deploymentEnvironment(), "QT_QPA_PLATFORM=offscreen",
                          "DISPLAY=", "WAYLAND_DISPLAY="});
}

TEST(SingleInstanceTest, ASecondStartRaisesTheFirstAndShowsNothing) {
    test::OperatorFixture op;
    ASSERT_TRUE(op.start());
    test::TempDir home;
    saveDeviceChoice(RecordFiles(home.prefix()), {"default", "default"});
    RenamedPhone phone;

    test::ChildProcess first;
    ASSERT_TRUE(startWindowPhone(first, phone.path(), op, home.path()));
    ASSERT_TRUE(first.waitForLine("trace: listening for a second start", 10s));
    // The handset registers with the substitute operator like the console phone does.
    EXPECT_TRUE(first.waitForLine("trace: status: Registered", 15s));

    test::ChildProcess second;
    ASSERT_TRUE(startWindowPhone(second, phone.path(), op, home.path()));
    EXPECT_EQ(second.waitForExit(10s), 0);
    bool handedOver = false;
    for (const std::string& line : second.lines()) {
        EXPECT_EQ(line.find("listening"), std::string::npos) << line;
        handedOver |= line.find("already running (process " + std::to_string(first.pid()) +
                                "); brought it to the front") != std::string::npos;
    }
    EXPECT_TRUE(handedOver);
    EXPECT_TRUE(first.waitForLine("trace: brought to the front by a second start", 10s));
    EXPECT_TRUE(first.running());
    first.stop();
}

TEST(WindowProgramExitTest, ATerminationSignalLeavesThroughTheExitPath) {
    test::OperatorFixture op;
    ASSERT_TRUE(op.start());
    test::TempDir home;
    RecordFiles files(home.prefix());
    saveDeviceChoice(files, {"default", "default"});
    RenamedPhone phone;
    test::ChildProcess process;
    ASSERT_TRUE(startWindowPhone(process, phone.path(), op, home.path()));
    ASSERT_TRUE(process.waitForLine("trace: status: Registered", 15s));

    ::kill(process.pid(), SIGTERM);
    EXPECT_EQ(process.waitForExit(10s), 1);
    EXPECT_TRUE(process.waitForLine("trace: exit", 1s));
    // The sliders' positions are saved as on every exit.
    EXPECT_TRUE(files.exists(kMicVolumeFile));
    EXPECT_TRUE(files.exists(kSpeakerVolumeFile));
}

TEST(SingleInstanceTest, OnlyProcessesOfTheSameProgramNameCount) {
    test::ensureUiApp();
    EXPECT_EQ(SingleInstance::findRunningInstance(QStringLiteral("no-such-program-x")), 0);
    test::ChildProcess sleeper;
    test::TempDir dir;
    std::string copy = dir.path() + "/si-probe-" + std::to_string(::getpid());
    std::filesystem::copy_file("/bin/sleep", copy);
    ASSERT_TRUE(sleeper.start(copy, {"30"}));
    QString name = QString::fromStdString(std::filesystem::path(copy).filename().string());
    EXPECT_TRUE(test::waitUntil(
        [&] { return SingleInstance::findRunningInstance(name) == sleeper.pid(); }, 5s));
    // Found, but it listens for nothing: the hand-over fails and says so.
    EXPECT_FALSE(SingleInstance::bringToFront(name, sleeper.pid()));
    sleeper.stop();
}

}  // namespace
}  // namespace talvo
