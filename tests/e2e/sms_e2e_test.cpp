// SMS from the console phone through the substitute operator's SMS server: one request per
// recipient, the tries of an unanswered request, results that come late or say "failed", and
// the service missing from the directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "records/sms_log_store.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/other_user.h"
#include "tests/support/phone_process.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

class SmsE2eTest : public ::testing::Test {
  protected:
    test::OperatorFixture op;

    bool startOperator(std::vector<std::string> extra) {
        std::vector<std::string> args = {"--sms", test::OperatorFixture::kFirstSpare};
        args.insert(args.end(), extra.begin(), extra.end());
        return op.start(args);
    }

    std::unique_ptr<test::PhoneProcess> phone() {
        std::string home = op.directory() + "/home";
        std::filesystem::create_directories(home);
        auto p = std::make_unique<test::PhoneProcess>();
        EXPECT_TRUE(
            p->start(op, home, {"--user", "1001", "--password", "1234", "--audio", "null"}));
        EXPECT_TRUE(p->waitFor("status: Registered", 15s)) << p->output();
        return p;
    }

    // Requests the SMS server received, by the recipient they carry.
    std::vector<std::string> requestsReceived() {
        std::vector<std::string> recipients;
        bool inRequest = false;
        for (const std::string& line : op.process().lines()) {
            if (line.starts_with(">> sms ")) {
                inRequest = true;
                continue;
            }
            if (inRequest && line.find("0x0102") != std::string::npos) {
                recipients.push_back(line);
                inRequest = false;
            }
        }
        return recipients;
    }

    // Waits until every line of `wanted` has been printed, in any order.
    static bool waitForAll(test::PhoneProcess& p, const std::vector<std::string>& wanted,
                           std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            auto lines = p.process().lines();
            if (std::all_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
                    return std::find(lines.begin(), lines.end(), w) != lines.end();
                }))
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The log's closing count line itself: a row's time ("3:57:52, ...") also starts with a
    // number.
    static bool waitForLine(test::PhoneProcess& p, const std::string& line,
                            std::chrono::milliseconds timeout) {
        return waitForAll(p, {line}, timeout);
    }

    static int count(test::PhoneProcess& p, const std::string& line) {
        auto lines = p.process().lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
};

TEST_F(SmsE2eTest, ThreeRecipientsGetOneRequestEachAndThreeLogRecords) {
    ASSERT_TRUE(startOperator({}));
    auto p = phone();
    p->command("sms 01711111111,01722222222,+8801733333333 Hello from the phone");
    // The three slots run side by side: their outcomes come in any order.
    EXPECT_TRUE(waitForAll(*p,
                           {"sms: SMS Sent to 01711111111", "sms: SMS Sent to 01722222222",
                            "sms: SMS Sent to +8801733333333"},
                           5s))
        << p->output();
    EXPECT_EQ(requestsReceived().size(), 3u) << "one request each, answered at once";
    p->command("smslog");
    ASSERT_TRUE(waitForLine(*p, "smslog: 3", 5s)) << p->output();
    std::string output = p->output();
    EXPECT_NE(output.find("\t01711111111\tSuccessfull\tHello from the phone"), std::string::npos)
        << output;
}

TEST_F(SmsE2eTest, UnansweredFirstTryIsSentAgainAndLoggedOnce) {
    ASSERT_TRUE(startOperator({"--sms-ignore-tries", "1"}));
    auto p = phone();
    p->command("sms 01711111111 Second time lucky");
    EXPECT_TRUE(p->waitFor("sms: SMS Sent to 01711111111", 8s)) << p->output();
    auto requests = requestsReceived();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], requests[1]) << "the same request again";
    p->command("smslog");
    EXPECT_TRUE(waitForLine(*p, "smslog: 1", 5s)) << p->output();
}

TEST_F(SmsE2eTest, ResultAfterTheLastTryIsIgnored) {
    ASSERT_TRUE(startOperator({"--sms-delay", "10000", "--sms-ignore-tries", "2"}));
    auto p = phone();
    p->command("sms 01711111111 Too late");
    EXPECT_TRUE(p->waitFor("sms: No response from server. SMS sent failed to 01711111111", 12s))
        << p->output();
    EXPECT_EQ(requestsReceived().size(), 3u);
    std::this_thread::sleep_for(2500ms);  // the one answered try's result arrives now
    EXPECT_EQ(count(*p, "sms: SMS Sent to 01711111111"), 0) << p->output();
    p->command("smslog");
    EXPECT_TRUE(waitForLine(*p, "smslog: 0", 5s)) << p->output();
}

TEST_F(SmsE2eTest, FailedResultIsToldAndLoggedAsFailed) {
    ASSERT_TRUE(startOperator({"--sms-result", "failed"}));
    auto p = phone();
    p->command("sms 01711111111 Nope");
    EXPECT_TRUE(p->waitFor("sms: SMS Failed to 01711111111", 5s)) << p->output();
    p->command("smslog");
    ASSERT_TRUE(waitForLine(*p, "smslog: 1", 5s)) << p->output();
    EXPECT_NE(p->output().find("\t01711111111\tFailed\tNope"), std::string::npos);
}

// A message sent while others wait for their answers takes a free sender; with all three
// waiting, the next is refused in so many words instead of being dropped.
TEST_F(SmsE2eTest, AMessageWhileOthersWaitTakesAFreeSenderOrIsToldBusy) {
    ASSERT_TRUE(startOperator({"--sms-delay", "2000"}));
    auto p = phone();
    p->command("sms 01711111111 first");
    std::this_thread::sleep_for(500ms);
    p->command("sms 01722222222 second");
    std::this_thread::sleep_for(300ms);
    p->command("sms 01733333333,01744444444 third and fourth");
    EXPECT_TRUE(
        p->waitFor("sms: SMS not sent to 01744444444: three messages are already "
                   "waiting for the server's answer. Please send it again later.",
                   2s))
        << p->output();
    EXPECT_TRUE(waitForAll(*p,
                           {"sms: SMS Sent to 01711111111", "sms: SMS Sent to 01722222222",
                            "sms: SMS Sent to 01733333333"},
                           8s))
        << p->output();
    // One request for each of the three, and none for the fourth.
    auto requests = requestsReceived();
    EXPECT_EQ(requests.size(), 3u);
    EXPECT_EQ(std::set<std::string>(requests.begin(), requests.end()).size(), 3u);
    // A sender is free again.
    p->command("sms 01744444444 fourth again");
    EXPECT_TRUE(p->waitFor("sms: SMS Sent to 01744444444", 6s)) << p->output();
}

// A text longer than a message carries is refused at once, and nothing is sent.
TEST_F(SmsE2eTest, ATextTooLongIsRefusedAtOnce) {
    ASSERT_TRUE(startOperator({}));
    auto p = phone();
    std::string text;
    for (int i = 0; i < 40000; ++i) text += "\xC3\xA9";  // "é"
    p->command("sms 01711111111 " + text);
    EXPECT_TRUE(p->waitFor("sms: The message is too long to send: 80000 bytes, at most 1023", 2s))
        << p->output().substr(0, 2000);
    p->command("sms 01711111111 " + std::string(1023, 'a'));
    EXPECT_TRUE(p->waitFor("sms: SMS Sent to 01711111111", 5s));
    EXPECT_EQ(requestsReceived().size(), 1u);
}

// An SMS log left by another user cannot be read: the phone says so, and the next answered
// message does not replace it.
TEST_F(SmsE2eTest, AnSmsLogLeftByAnotherUserIsReportedAndKept) {
    ASSERT_TRUE(startOperator({}));
    std::string home = op.directory() + "/home";
    std::filesystem::create_directories(home);
    SmsLogStore log{RecordFiles(home + "/")};
    for (int i = 0; i < 5; ++i)
        log.logSms({"1:0:0, 2012-1-1", "019" + std::to_string(i), "old", "Successfull"});
    const std::string path = home + "/SMSLOG_TALVO PHONE";
    const long size = test::fileSize(path);
    test::PhoneProcess p;
    ASSERT_TRUE(test::startBesideForeignFile(p, op, home, path));
    ASSERT_TRUE(p.waitFor("status: Registered", 15s)) << p.output();
    const std::string problem = "Unable to read " + path + ": Permission denied";
    p.command("smslog");
    EXPECT_TRUE(p.waitFor("error: " + problem, 5s)) << p.output();
    p.command("sms 01711111111 new");
    EXPECT_TRUE(p.waitFor("sms: " + problem, 5s)) << p.output();
    EXPECT_TRUE(p.waitFor("sms: SMS Sent to 01711111111", 5s)) << p.output();
    EXPECT_EQ(test::fileSize(path), size);
    EXPECT_EQ(SmsLogStore(RecordFiles(home + "/")).listSms().size(), 5u);
}

TEST_F(SmsE2eTest, WithoutAnSmsServerTheServiceIsNotAvailable) {
    ASSERT_TRUE(op.start());
    auto p = phone();
    p->command("sms 01711111111 Hello");
    EXPECT_TRUE(p->waitFor(
        "sms: SMS Service is not available. Please contact with your service provider.", 5s))
        << p->output();
}

}  // namespace
}  // namespace talvo
