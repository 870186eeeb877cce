// Mobile top-up from the console phone through the substitute operator's top-up server: a
// top-up from the country list to "Successfull" in the history, a pending top-up completed
// later by a status list, a refused login, hostile servers, and the service missing from the
// directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

class TopUpE2eTest : public ::testing::Test {
  protected:
    test::OperatorFixture op;

    bool startOperator(std::vector<std::string> extra) {
        std::vector<std::string> args = {"--topup", test::OperatorFixture::kFirstSpare};
        args.insert(args.end(), extra.begin(), extra.end());
        return op.start(args);
    }

    std::unique_ptr<test::PhoneProcess> phone(const std::string& pin = "1234") {
        std::string home = op.directory() + "/home";
        std::filesystem::create_directories(home);
        auto p = std::make_unique<test::PhoneProcess>();
        EXPECT_TRUE(p->start(op, home, {"--user", "1001", "--password", pin, "--audio", "null"}));
        return p;
    }

    std::unique_ptr<test::PhoneProcess> registeredPhone() {
        auto p = phone();
        EXPECT_TRUE(p->waitFor("status: Registered", 15s)) << p->output();
        return p;
    }

    // Logs in and waits for the first country's operators.
    static void openTopUp(test::PhoneProcess& p) {
        p.command("topup countries");
        ASSERT_TRUE(p.waitFor("topup: countries 3", 5s)) << p.output();
        ASSERT_TRUE(p.waitFor("topup: operators 3", 5s)) << p.output();
    }

    // How many messages of `name` (such as "top-up request 0x010D") the server received.
    int received(const std::string& name) {
        int n = 0;
        auto lines = op.process().lines();
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].starts_with(">> topup ") && lines[i + 1] == "  " + name) ++n;
        return n;
    }
};

TEST_F(TopUpE2eTest, TopUpFromTheCountryListToSuccessfulInTheHistory) {
    ASSERT_TRUE(startOperator({}));
    auto p = registeredPhone();
    openTopUp(*p);
    std::string output = p->output();
    // Sorted by name, the first country chosen at once.
    auto at = [&](const std::string& line) { return output.find(line); };
    EXPECT_LT(at("topup-country: Bangladesh"), at("topup-country: India"));
    EXPECT_LT(at("topup-country: India"), at("topup-country: Nepal"));
    EXPECT_NE(at("topup-operator: Grameenphone\tPostpaid,Prepaid"), std::string::npos) << output;
    EXPECT_NE(at("topup-operator: Robi\t"), std::string::npos) << output;

    p->command("topup operators Nepal");
    ASSERT_TRUE(p->waitFor("topup-operator: Ncell\tPrepaid", 5s)) << p->output();
    p->command("topup operators Bangladesh");
    ASSERT_TRUE(p->waitFor("topup: operators 3", 5s));

    p->command("topup quote 01711111111 10 Grameenphone Prepaid");
    ASSERT_TRUE(
        p->waitFor("topup-quote: 01711111111\t10.00 USD\tBangladesh\tGrameenphone\tPrepaid"
                   "\t10.20 USD\tTop up by Grameenphone",
                   5s))
        << p->output();
    p->command("topup confirm");
    EXPECT_TRUE(p->waitFor("topup: Recharge is in progress.... Please Wait....", 5s));
    ASSERT_TRUE(p->waitFor("topup: Recharge successful", 5s)) << p->output();
    p->command("topup ok");
    p->command("topup history");
    ASSERT_TRUE(p->waitFor("topuplog: 1", 5s)) << p->output();
    EXPECT_NE(p->output().find("\t01711111111\t10.00\tSuccessfull"), std::string::npos)
        << p->output();
    EXPECT_EQ(received("status query 0x010E"), 0) << "nothing running: no query";
    p->command("topup close");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(received("close 0x0102"), 1);
}

TEST_F(TopUpE2eTest, OperatorWithoutServiceTypesAndAFailedResult) {
    ASSERT_TRUE(startOperator({"--topup-result", "failed"}));
    auto p = registeredPhone();
    openTopUp(*p);
    p->command("topup quote 01822222222 5 Robi");
    ASSERT_TRUE(
        p->waitFor("topup-quote: 01822222222\t5.00 USD\tBangladesh\tRobi\t\t5.10 USD\t"
                   "Top up by Robi",
                   5s))
        << p->output();
    // The price request carried the amount and the operator only.
    auto lines = op.process().lines();
    auto request = std::find(lines.begin(), lines.end(), "  price request 0x010C");
    ASSERT_NE(request, lines.end());
    std::vector<std::string> attributes;
    for (auto it = request + 1; it != lines.end() && !it->empty(); ++it) attributes.push_back(*it);
    EXPECT_EQ(attributes, (std::vector<std::string>{"  0x0306 [1] \"5\"", "  0x0322 [2] 11"}));
    p->command("topup confirm");
    ASSERT_TRUE(p->waitFor("topup: Recharge failed", 5s)) << p->output();
    p->command("topup history");
    ASSERT_TRUE(p->waitFor("topuplog: 1", 5s)) << p->output();
    EXPECT_NE(p->output().find("\t01822222222\t5.00\tFailed"), std::string::npos);
}

TEST_F(TopUpE2eTest, PendingTopUpIsLoggedRunningAndCompletedByAStatusList) {
    ASSERT_TRUE(startOperator({"--topup-result", "pending"}));
    auto p = registeredPhone();
    openTopUp(*p);
    p->command("topup quote 01711111111 20 Banglalink Prepaid");
    ASSERT_TRUE(
        p->waitFor("topup-quote: 01711111111\t20.00 USD\tBangladesh\tBanglalink\tPrepaid"
                   "\t20.40 USD\tTop up by Banglalink",
                   5s))
        << p->output();
    p->command("topup confirm");
    ASSERT_TRUE(p->waitFor("topup: Recharge is pending at the operator", 5s)) << p->output();
    p->command("topup ok");
    ASSERT_TRUE(p->waitFor(
        "topup: TopUp is in progress. You can check the status later from Top Up history.", 5s))
        << p->output();
    p->command("topup close");
    p->command("topup countries");  // a new connection, as a new request window would make
    ASSERT_TRUE(p->waitFor("topup: operators 3", 5s));
    p->command("topup history");
    ASSERT_TRUE(p->waitFor("topuplog: 1", 5s)) << p->output();
    EXPECT_NE(p->output().find("\t01711111111\t20.00\tSuccessfull"), std::string::npos)
        << p->output();
    EXPECT_EQ(received("status query 0x010E"), 1);
}

TEST_F(TopUpE2eTest, WrongPinGivesLoginFailed) {
    ASSERT_TRUE(startOperator({}));
    auto p = phone("9999");  // the switch refuses it too; the top-up server is asked anyway
    std::this_thread::sleep_for(1s);
    p->command("topup countries");
    EXPECT_TRUE(p->waitFor("topup: Login Failed.", 5s)) << p->output();
    EXPECT_EQ(received("countries 0x020A"), 0);
}

TEST_F(TopUpE2eTest, TrickledMessagesAndAQuoteCutShort) {
    ASSERT_TRUE(startOperator({"--topup-trickle", "--topup-cut"}));
    auto p = registeredPhone();
    openTopUp(*p);
    p->command("topup quote 01711111111 10 Robi");
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(p->output().find("topup-quote:"), std::string::npos) << "half a quote is no quote";
    // The phone keeps working: a call-state command still answers.
    p->command("status");
    EXPECT_TRUE(p->waitFor("status: Registered", 5s));
    p->command("topup close");
    p->command("topup history");
    EXPECT_TRUE(p->waitFor("topuplog: 0", 5s)) << p->output();
}

// A server that never reads and sends challenges without end: the phone cuts it off and says
// so, keeps answering, closes the dialogue at once and quits.
TEST_F(TopUpE2eTest, AServerThatNeverReadsIsCutOffAndThePhoneStaysUsable) {
    ASSERT_TRUE(startOperator({"--topup-no-read"}));
    auto p = registeredPhone();
    p->command("topup countries");
    EXPECT_TRUE(
        p->waitFor("topup: The top-up server sent more than the phone asked for. The "
                   "connection is closed.",
                   10s))
        << p->output();
    p->command("status");
    EXPECT_TRUE(p->waitFor("status: Registered", 2s));
    p->command("topup close");
    p->command("quit");
    EXPECT_EQ(p->process().waitForExit(5s), 0) << "quit ends the phone";
}

// The server hangs up or resets the connection in the middle of the dialogue: the phone says
// the connection was lost, and the next "topup countries" starts a new one.
TEST_F(TopUpE2eTest, AConnectionLostMidDialogueIsSaidAndTheNextStartsAfresh) {
    for (const char* how : {"price:close", "price:reset"}) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(startOperator({"--topup-fail", how}));
        auto p = registeredPhone();
        openTopUp(*p);
        p->command("topup quote 01711111111 10 Robi");
        EXPECT_TRUE(p->waitFor("topup: The connection to the top-up server was lost.", 5s))
            << p->output();
        p->command("topup quote 01711111111 10 Robi");
        EXPECT_TRUE(p->waitFor("topup: not open (topup countries opens it)", 5s));
        openTopUp(*p);
        EXPECT_EQ(received("login 0x010A"), 2);
        p.reset();
        op.stop();
    }
}

// A request the server never answers is reported after the time limit.
TEST_F(TopUpE2eTest, ARequestLeftUnansweredIsSaid) {
    ASSERT_TRUE(startOperator({"--topup-fail", "price:silent"}));
    auto p = registeredPhone();
    openTopUp(*p);
    p->command("topup quote 01711111111 10 Robi");
    EXPECT_TRUE(
        p->waitFor("topup: The top-up server is not responding. The connection is "
                   "closed.",
                   15s))
        << p->output();
    openTopUp(*p);
}

TEST_F(TopUpE2eTest, AQuoteForAnOperatorNotInTheListIsSaid) {
    ASSERT_TRUE(startOperator({}));
    auto p = registeredPhone();
    p->command("topup quote 01711111111 10 Robi");
    EXPECT_TRUE(p->waitFor("topup: not open (topup countries opens it)", 5s));
    openTopUp(*p);
    p->command("topup quote 01711111111 10 Nobody Mobile");
    EXPECT_TRUE(p->waitFor("topup: Please Choose a Mobile Operator", 5s)) << p->output();
    EXPECT_EQ(received("price request 0x010C"), 0);
}

TEST_F(TopUpE2eTest, WithoutATopUpServerTheServiceIsNotConfigured) {
    ASSERT_TRUE(op.start());
    auto p = registeredPhone();
    p->command("topup countries");
    EXPECT_TRUE(p->waitFor(
        "topup: Top Up Service is not Configured, please contact with your provider.", 5s))
        << p->output();
}

}  // namespace
}  // namespace talvo
