// The diagnostic log of a console phone (--log FILE) against the substitute operator, on a
// machine without sound devices: registration, a call with its media, the sound-device error
// and every SIP message in and out, each record levelled and time-stamped, and never the PIN,
// in either signalling mode. Without --log nothing is written; a log that cannot be written
// stops the start with the reason.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"
#include "tests/support/soundless_machine.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

// Digits that no identifier, port or counter of a short session will spell by chance.
const std::string kPin = "80417326";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

struct LogCase {
    std::string name;
    std::vector<std::string> operatorArgs;
    std::string registration;  // a line of the registration request as the log shows it
    std::string credential;    // how the PIN is vouched for in the log, without the PIN
};

void PrintTo(const LogCase& c, std::ostream* out) {
    *out << c.name;
}

class DiagnosticLogTest : public ::testing::TestWithParam<LogCase> {};

TEST_P(DiagnosticLogTest, RecordsRegistrationCallMediaDeviceErrorsAndSipButNeverThePin) {
    const LogCase& c = GetParam();
    test::OperatorFixture op;
    std::vector<std::string> operatorArgs = {"--account", "1001:" + kPin, "--media-ports",
                                             test::OperatorFixture::kMediaPorts};
    operatorArgs.insert(operatorArgs.end(), c.operatorArgs.begin(), c.operatorArgs.end());
    ASSERT_TRUE(op.start(operatorArgs));
    const std::string home = op.directory() + "/home";
    std::filesystem::create_directories(home);
    const std::string log = op.directory() + "/phone.log";

    test::PhoneProcess phone;
    ASSERT_TRUE(phone.start(
        op, home, {"--user", "1001", "--password", kPin, "--audio", "device", "--log", log},
        test::soundlessEnvironment(op.directory())));
    ASSERT_TRUE(phone.waitFor("status: Registered", 15s)) << phone.output();
    phone.command("dial 600");
    ASSERT_TRUE(phone.waitFor("status: Connected")) << phone.output();
    phone.command("hangup");
    ASSERT_TRUE(phone.waitFor("status: Call Disconnected")) << phone.output();
    phone.command("quit");
    ASSERT_EQ(phone.process().waitForExit(10s), 0) << phone.output();

    const std::string text = readFile(log);
    EXPECT_EQ(text.find(kPin), std::string::npos) << text;
    EXPECT_NE(text.find(c.credential), std::string::npos) << text;

    // Every record starts with its time and level; a SIP message's lines follow it indented.
    const std::regex head(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d\d:\d\d \[(debug|info|warning|error)\] \[\d+\] .*)");
    std::vector<std::string> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("  ")) continue;
        EXPECT_TRUE(std::regex_match(line, head)) << line;
        records.push_back(line);
    }
    auto has = [&](const std::string& what) { return text.find(what) != std::string::npos; };
    auto hasRecord = [&](const std::string& level, const std::string& what) {
        for (const std::string& record : records)
            if (record.find("[" + level + "]") != std::string::npos &&
                record.find(what) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(hasRecord("info", "talvo-phone ")) << text;
    EXPECT_TRUE(hasRecord("info", "] status: Registered")) << text;
    EXPECT_TRUE(hasRecord("info", "] SIP sent to 127.0.0.1:")) << text;
    EXPECT_TRUE(hasRecord("info", "] SIP received from 127.0.0.1:")) << text;
    EXPECT_TRUE(has("\n  " + c.registration)) << text;
    EXPECT_TRUE(has("\n  INVITE sip:600@")) << text;
    EXPECT_TRUE(has("\n  SIP/2.0 200 OK")) << text;
    EXPECT_TRUE(has("\n  BYE sip:")) << text;
    EXPECT_TRUE(hasRecord("info", "] media started: RTP to 127.0.0.1:")) << text;
    EXPECT_TRUE(hasRecord("info", "] media stopped")) << text;
    EXPECT_TRUE(hasRecord("warning", "] message: Sound Device: Sound devices unavailable")) << text;
    EXPECT_TRUE(hasRecord("info", "] status: Connected")) << text;
    EXPECT_TRUE(hasRecord("debug", "] directory sent to ")) << text;

    // It names the numbers called: the owner's alone.
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(
    SignallingModes, DiagnosticLogTest,
    ::testing::Values(
        LogCase{"DigestRegistration", {}, "REGISTER sip:", "response=\""},
        LogCase{"TextRegistration", {"--signalling-mode", "2"}, "REG2U=1001", "\n  P=********\n"}),
    [](const auto& test) { return test.param.name; });

TEST(DiagnosticLogOffTest, WithoutLogNothingIsWritten) {
    test::OperatorFixture op;
    ASSERT_TRUE(op.start());
    const std::string home = op.directory() + "/home";
    std::filesystem::create_directories(home);
    test::PhoneProcess phone;
    ASSERT_TRUE(phone.start(op, home, {"--user", "1001", "--password", "1234", "--audio", "null"}));
    ASSERT_TRUE(phone.waitFor("status: Registered", 15s)) << phone.output();
    phone.command("quit");
    ASSERT_EQ(phone.process().waitForExit(10s), 0);
    EXPECT_FALSE(std::filesystem::exists(home + "/.local/state/talvo-phone"));
    for (const auto& entry : std::filesystem::directory_iterator(home))
        EXPECT_EQ(entry.path().filename().string().find(".log"), std::string::npos);
}

TEST(DiagnosticLogOffTest, ALogThatCannotBeWrittenStopsTheStartWithTheReason) {
    test::OperatorFixture op;
    ASSERT_TRUE(op.start());
    const std::string home = op.directory() + "/home";
    std::filesystem::create_directories(home);
    test::ChildProcess phone;
    // A folder where the file should be: no user, root included, can write it as a file.
    ASSERT_TRUE(
        phone.start("/bin/sh",
                    {"-c", "exec \"$0\" \"$@\" 2>&1", test::PhoneProcess::program(), "--console",
                     "--audio", "null", "--user", "1001", "--password", "1234", "--log", home},
                    {"HOME=" + home, op.deploymentEnvironment()}));
    EXPECT_EQ(phone.waitForExit(10s), 2);
    EXPECT_TRUE(phone.waitForLine("talvo-phone: cannot write the log " + home, 1s));
}

}  // namespace
}  // namespace talvo
