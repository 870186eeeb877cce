// The console phone against the substitute operator: finding the switch, registering in each
// signalling mode and wire transform, and the ways back when the network stays silent. None of
// them is about sound, so the phones run without sound devices.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

struct RegistrationCase {
    std::string name;
    std::vector<std::string> operatorArgs;
    std::string balanceLine;  // the balance the phone must show
};

// Test names show the case's name rather than its bytes.
void PrintTo(const RegistrationCase& c, std::ostream* out) {
    *out << c.name;
}

class RegistrationE2eTest : public ::testing::TestWithParam<RegistrationCase> {};

TEST_P(RegistrationE2eTest, RegistersShowsBalanceAndCachesItsSettings) {
    const RegistrationCase& c = GetParam();
    test::OperatorFixture op;
    ASSERT_TRUE(op.start(c.operatorArgs));
    std::string home = op.directory() + "/home";
    std::filesystem::create_directories(home);

    test::PhoneProcess phone;
    ASSERT_TRUE(phone.start(op, home, {"--user", "1001", "--password", "1234", "--audio", "null"}));
    EXPECT_TRUE(phone.waitFor("status: Registered", 15s)) << phone.output();
    EXPECT_TRUE(phone.waitFor(c.balanceLine, 5s)) << phone.output();
    EXPECT_TRUE(phone.command("quit"));
    EXPECT_EQ(phone.process().waitForExit(5s), 0);
    EXPECT_EQ(test::fileSize(home + "/STUN_INFO_TALVO PHONE"), 428);
    EXPECT_EQ(test::fileSize(home + "/ACCOUNT_INFO_TALVO PHONE"), 150);
}

INSTANTIATE_TEST_SUITE_P(
    SignallingModesAndWires, RegistrationE2eTest,
    ::testing::Values(
        RegistrationCase{"Mode1Challenge401", {}, "balance: 12.50 USD"},
        RegistrationCase{"Mode1Challenge407WithoutQop",
                         {"--challenge", "407", "--qop", "none", "--opaque", "--billing", "porta"},
                         "balance: 12.50 USD"},
        RegistrationCase{"TextRegistration", {"--signalling-mode", "2"}, "balance: 12.50 USD"},
        RegistrationCase{"AdditiveWire", {"--wire", "add"}, "balance: 12.50 USD"},
        RegistrationCase{"XorWire", {"--wire", "xor"}, "balance: 12.50 USD"},
        RegistrationCase{"BalanceServerOnly",
                         {"--billing", "none", "--account", "1001:1234:3.75"},
                         "balance: 3.75 USD"}),
    [](const auto& test) { return test.param.name; });

class PhoneAgainstOperator : public ::testing::Test {
  protected:
    test::OperatorFixture op;
    test::PhoneProcess phone;
    std::string home;

    bool startBoth(const std::vector<std::string>& operatorArgs,
                   const std::vector<std::string>& phoneArgs = {"--user", "1001", "--password",
                                                                "1234", "--audio", "null"}) {
        if (!op.start(operatorArgs)) return false;
        home = op.directory() + "/home";
        std::filesystem::create_directories(home);
        return phone.start(op, home, phoneArgs);
    }
};

TEST_F(PhoneAgainstOperator, WrongPinShowsInvalidLogin) {
    ASSERT_TRUE(startBoth({}, {"--user", "1001", "--password", "9999", "--audio", "null"}));
    EXPECT_TRUE(phone.waitFor("status: Invalid Login", 15s)) << phone.output();
}

TEST_F(PhoneAgainstOperator, RestartedSwitchFindsThePhoneRegisteredAgainAtItsNextRefresh) {
    ASSERT_TRUE(startBoth({}));
    ASSERT_TRUE(phone.waitFor("status: Registered", 15s)) << phone.output();
    // The switch restarts and forgets every nonce it gave; the phone's next refresh (the first
    // comes 3 s after the first REGISTER, later ones every 45 s) meets a fresh challenge
    // (without "stale") and answers it.
    ASSERT_EQ(op.stop(), 0);
    ASSERT_TRUE(op.start());
    EXPECT_TRUE(op.process().waitForLine("SIP/2.0 401 Unauthorized", 60s));
    EXPECT_TRUE(op.process().waitForLine("SIP/2.0 200 OK", 5s)) << phone.output();
    phone.command("dial 600");
    EXPECT_TRUE(phone.waitFor("status: Connected", 10s)) << phone.output();
    EXPECT_EQ(phone.output().find("Invalid Login"), std::string::npos) << phone.output();
}

TEST_F(PhoneAgainstOperator, SilentDirectoryFallsBackToTheFirstRunCache) {
    // Sixteen unanswered directory requests, one a second, then the cached record (the
    // first-run one, with its wire prefix and key) leads to the switch.
    ASSERT_TRUE(startBoth({"--silent-directory"}));
    EXPECT_TRUE(phone.waitFor("status: Registered", 30s)) << phone.output();
}

TEST_F(PhoneAgainstOperator, UnansweredRegistrationsSendThePhoneBackToTheDirectory) {
    ASSERT_TRUE(startBoth({"--silent-switch"}));
    // Five REGISTERs three seconds apart go unanswered; the next pass asks the directory in
    // its second form.
    auto request = op.process().waitForLine(
        [](const std::string& line) {
            return line.starts_with(">> directory") && line.find("mode 2") != std::string::npos;
        },
        35s);
    EXPECT_TRUE(request) << phone.output();
}

TEST_F(PhoneAgainstOperator, SavedAccountIsUsedOnTheNextStart) {
    ASSERT_TRUE(startBoth({}));
    ASSERT_TRUE(phone.waitFor("status: Registered", 15s)) << phone.output();
    phone.command("quit");
    ASSERT_EQ(phone.process().waitForExit(5s), 0);

    test::PhoneProcess again;
    ASSERT_TRUE(again.start(op, home, {"--audio", "null"}));
    EXPECT_TRUE(again.waitFor("status: Registered", 15s)) << again.output();
}

}  // namespace
}  // namespace talvo
