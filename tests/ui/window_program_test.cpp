// The phone program as a process. One phone per home directory: a second window start hands
// over to the running window, which comes to the front, and ends without a window of its own;
// any other second start says where the phone runs and ends with an error instead of ending
// silently. A phone that was killed blocks nobody. Asked to end by a signal, the window leaves
// the way Exit does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <string>
#include <vector>

#include "engine/volume_settings.h"
#include "records/record_files.h"
#include "records/running_phone_lock.h"
#include "tests/support/child_process.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/other_user.h"
#include "tests/support/phone_process.h"
#include "tests/support/temp_dir.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

const char* frontEndName(FrontEnd frontEnd) {
    return frontEnd == FrontEnd::Window ? "window" : "console";
}

// Starts the phone as `frontEnd` (the window on Qt's offscreen platform) with standard error
// merged into the output the test reads.
bool startPhone(test::ChildProcess& process, FrontEnd frontEnd, const test::OperatorFixture& op,
                const std::string& home) {
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" 2>&1",
                                     test::PhoneProcess::program()};
    std::vector<std::string> environment = {"HOME=" + home, op.deploymentEnvironment(),
                                            "DISPLAY=", "WAYLAND_DISPLAY="};
    if (frontEnd == FrontEnd::Console)
        args.push_back("--console");
    else
        environment.push_back("QT_QPA_PLATFORM=offscreen");
    for (const char* arg : {"--trace", "--audio", "null", "--user", "1001", "--password", "1234"})
        args.push_back(arg);
    return process.start("/bin/sh", args, environment);
}

// The line a phone prints once it holds the home directory.
const char* holdingLine(FrontEnd frontEnd) {
    return frontEnd == FrontEnd::Window ? "trace: listening for a second start"
                                        : "status: Initializing.....";
}

TEST(SingleInstanceTest, ASecondStartRaisesTheFirstAndShowsNothing) {
    test::OperatorFixture op;
    ASSERT_TRUE(op.start());
    test::TempDir home;
    saveDeviceChoice(RecordFiles(home.prefix()), {"default", "default"});

    test::ChildProcess first;
    ASSERT_TRUE(startPhone(first, FrontEnd::Window, op, home.path()));
    ASSERT_TRUE(first.waitForLine("trace: listening for a second start", 10s));
    // The handset registers with the substitute operator like the console phone does.
    EXPECT_TRUE(first.waitForLine("trace: status: Registered", 15s));

    test::ChildProcess second;
    ASSERT_TRUE(startPhone(second, FrontEnd::Window, op, home.path()));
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
    test::ChildProcess process;
    ASSERT_TRUE(startPhone(process, FrontEnd::Window, op, home.path()));
    ASSERT_TRUE(process.waitForLine("trace: status: Registered", 15s));

    ::kill(process.pid(), SIGTERM);
    EXPECT_EQ(process.waitForExit(10s), 1);
    EXPECT_TRUE(process.waitForLine("trace: exit", 1s)) << [&] {
        std::string all;
        for (const std::string& line : process.lines()) all += line + "\n";
        return all;
    }();
    // The sliders' positions are saved as on every exit.
    EXPECT_TRUE(files.exists(kMicVolumeFile));
    EXPECT_TRUE(files.exists(kSpeakerVolumeFile));
}

struct SharedHomeCase {
    FrontEnd first;
    FrontEnd second;
    bool firstKilled;  // SIGKILL before the second start
};

TEST(SharedHomeTest, TheRunningPhoneKeepsTheAccountAndAKilledOneBlocksNobody) {
    test::OperatorFixture op;
    ASSERT_TRUE(op.start());
    const std::vector<SharedHomeCase> cases = {
        {FrontEnd::Console, FrontEnd::Console, false}, {FrontEnd::Window, FrontEnd::Console, false},
        {FrontEnd::Console, FrontEnd::Window, false},  {FrontEnd::Console, FrontEnd::Console, true},
        {FrontEnd::Window, FrontEnd::Console, true},   {FrontEnd::Console, FrontEnd::Window, true},
    };
    for (const SharedHomeCase& c : cases) {
        SCOPED_TRACE(std::string(frontEndName(c.first)) + " then " + frontEndName(c.second) +
                     (c.firstKilled ? ", the first killed" : ""));
        test::TempDir home;
        saveDeviceChoice(RecordFiles(home.prefix()), {"default", "default"});
        test::ChildProcess first;
        ASSERT_TRUE(startPhone(first, c.first, op, home.path()));
        ASSERT_TRUE(first.waitForLine(holdingLine(c.first), 10s));
        if (c.firstKilled) {
            ::kill(first.pid(), SIGKILL);
            EXPECT_EQ(first.waitForExit(10s), 128 + SIGKILL);
        }

        test::ChildProcess second;
        ASSERT_TRUE(startPhone(second, c.second, op, home.path()));
        if (c.firstKilled) {
            EXPECT_TRUE(second.waitForLine("status: Registered", 15s));
            EXPECT_TRUE(second.running());
            continue;
        }
        const std::string told = "talvo-phone: " + alreadyRunningText({first.pid(), c.first});
        EXPECT_TRUE(second.waitForLine(told, 10s)) << told;
        if (c.second == FrontEnd::Window) {
            // The text is in a message box too, which waits for the user; a termination
            // signal closes it the way every start-up dialog is left.
            EXPECT_FALSE(second.waitForExit(1s).has_value());
            ::kill(second.pid(), SIGTERM);
        }
        EXPECT_EQ(second.waitForExit(10s), 1);
        for (const std::string& line : second.lines()) {
            EXPECT_EQ(line.find("listening"), std::string::npos) << line;
            EXPECT_EQ(line.find("Initializing"), std::string::npos) << line;
        }
        EXPECT_TRUE(first.running());
        EXPECT_TRUE(first.waitForLine("status: Registered", 15s));
    }
}

// A lock file left by another user (an earlier run as root) cannot be opened: nobody can tell
// whether a phone runs, so neither front end starts; each says why and ends with 1.
TEST(SharedHomeTest, ALockFileThatCannotBeOpenedStopsTheStart) {
    test::OperatorFixture op;
    ASSERT_TRUE(op.start());
    test::letEveryoneThrough(op.directory());
    for (FrontEnd frontEnd : {FrontEnd::Console, FrontEnd::Window}) {
        SCOPED_TRACE(frontEndName(frontEnd));
        test::TempDir home;
        RecordFiles files(home.prefix());
        saveDeviceChoice(files, {"default", "default"});
        ASSERT_TRUE(files.replaceWhole(kRunningPhoneFile, "1 console\n", 10));
        test::giveToPhoneUser(home.path());
        test::makeForeign(files.pathOf(kRunningPhoneFile));
        test::ChildProcess phone;
        test::runAsPhoneUser(phone);
        ASSERT_TRUE(startPhone(phone, frontEnd, op, home.path()));
        const std::string told = "talvo-phone: Unable to open " + files.pathOf(kRunningPhoneFile) +
                                 ": Permission denied. Another TALVO PHONE may be running with "
                                 "this account; the file must be yours before this one can start.";
        EXPECT_TRUE(phone.waitForLine(told, 10s)) << told;
        if (frontEnd == FrontEnd::Window) {
            EXPECT_FALSE(phone.waitForExit(1s).has_value()) << "the message box waits";
            ::kill(phone.pid(), SIGTERM);
        }
        EXPECT_EQ(phone.waitForExit(10s), 1);
        for (const std::string& line : phone.lines())
            EXPECT_EQ(line.find("Initializing"), std::string::npos) << line;
    }
}

TEST(SharedHomeTest, PhonesOfOtherHomesRunSideBySide) {
    test::OperatorFixture op;
    ASSERT_TRUE(op.start());
    test::TempDir homeA, homeB;
    for (const test::TempDir* home : {&homeA, &homeB})
        saveDeviceChoice(RecordFiles(home->prefix()), {"default", "default"});
    test::ChildProcess console, window;
    ASSERT_TRUE(startPhone(console, FrontEnd::Console, op, homeA.path()));
    ASSERT_TRUE(console.waitForLine(holdingLine(FrontEnd::Console), 10s));
    ASSERT_TRUE(startPhone(window, FrontEnd::Window, op, homeB.path()));
    EXPECT_TRUE(window.waitForLine(holdingLine(FrontEnd::Window), 10s));
    EXPECT_TRUE(console.running());
    EXPECT_TRUE(window.running());
}

}  // namespace
}  // namespace talvo
