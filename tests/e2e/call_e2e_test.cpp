// Console phones calling each other and the operator's test numbers through the substitute
// switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "media/wav_file.h"
#include "tests/support/audio_compare.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

// Each test starts the operator itself, with the options it needs, before making phones; every
// phone's home lies under the operator's directory.
class CallE2eTest : public ::testing::Test {
  protected:
    test::OperatorFixture op;

    // Each user gets a home of its own, so its call-log files can be checked by path after the
    // call.
    std::string homeOf(const std::string& user) { return op.directory() + "/home-" + user; }

    // A registered console phone for `user` (PIN 1234), without sound devices.
    std::unique_ptr<test::PhoneProcess> phone(const std::string& user,
                                              std::vector<std::string> extra = {}) {
        std::filesystem::create_directories(homeOf(user));
        auto p = std::make_unique<test::PhoneProcess>();
        // The common options come first and `extra` is appended after them.
        std::vector<std::string> args = {"--user", user, "--password", "1234", "--audio", "null"};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_TRUE(p->start(op, homeOf(user), args));
        // A phone that fails to register is still returned; the failure is recorded and the test's
        // later waits fail with the phone's output.
        EXPECT_TRUE(p->waitFor("status: Registered", 15s)) << p->output();
        return p;
    }

    // The tests call this before checking call-log file sizes, so those files are read only after
    // the process has exited with status 0.
    void quit(test::PhoneProcess& p) {
        p.command("quit");
        EXPECT_EQ(p.process().waitForExit(10s), 0) << p.output();
    }
};

// 1001 dials, 1002 answers, and both reach Connected; 1001 hangs up and both show Call
// Disconnected. After quitting, each side's log of its role is 252 bytes.
TEST_F(CallE2eTest, TwoPhonesConnectAndTheCallerHangsUp) {
    ASSERT_TRUE(op.start());
    auto a = phone("1001");
    auto b = phone("1002");
    a->command("dial 1002");
    ASSERT_TRUE(b->waitFor("incoming: 1001")) << b->output();
    b->command("answer");
    EXPECT_TRUE(a->waitFor("status: Connected")) << a->output();
    EXPECT_TRUE(b->waitFor("status: Connected")) << b->output();
    a->command("hangup");
    EXPECT_TRUE(a->waitFor("status: Call Disconnected")) << a->output();
    EXPECT_TRUE(b->waitFor("status: Call Disconnected")) << b->output();
    quit(*a);
    quit(*b);
    EXPECT_EQ(test::fileSize(homeOf("1001") + "/CALLLOG_DIALED1_TALVO PHONE"), 252);
    EXPECT_EQ(test::fileSize(homeOf("1002") + "/CALLLOG_RECEIVED1_TALVO PHONE"), 252);
}

// Who places the call, who ends it, and whether the one who ends it held the call first.
struct HangUpCase {
    std::string name;
    // False: phone 1001 dials 1002; true: the roles swap and 1002 dials 1001.
    bool secondPhoneCalls = false;
    // False: the caller hangs up; true: the callee does.
    bool calleeHangsUp = false;
    // When true, the phone that ends the call first puts it on hold and takes it off hold again.
    bool holdFirst = false;
};

// Lets googletest print each case by its name in failure messages.
void PrintTo(const HangUpCase& c, std::ostream* out) {
    *out << c.name;
}

class EitherSideHangsUpE2eTest : public CallE2eTest,
                                 public ::testing::WithParamInterface<HangUpCase> {};

// For "OtherWayCalleeEndsAfterAHold", 1002 dials 1001, 1001 answers, holds and resumes, then hangs
// up; 1002 must see the call end, 1002's dialed log and 1001's received log are checked.
TEST_P(EitherSideHangsUpE2eTest, BothPhonesEndTheCallAndLogItOnce) {
    const HangUpCase& c = GetParam();
    ASSERT_TRUE(op.start());
    auto a = phone("1001");
    auto b = phone("1002");
    test::PhoneProcess& caller = c.secondPhoneCalls ? *b : *a;
    test::PhoneProcess& callee = c.secondPhoneCalls ? *a : *b;
    const std::string callerUser = c.secondPhoneCalls ? "1002" : "1001";
    const std::string calleeUser = c.secondPhoneCalls ? "1001" : "1002";
    caller.command("dial " + calleeUser);
    ASSERT_TRUE(callee.waitFor("incoming: " + callerUser)) << callee.output();
    callee.command("answer");
    ASSERT_TRUE(caller.waitFor("status: Connected")) << caller.output();
    ASSERT_TRUE(callee.waitFor("status: Connected")) << callee.output();

    test::PhoneProcess& ender = c.calleeHangsUp ? callee : caller;
    test::PhoneProcess& other = c.calleeHangsUp ? caller : callee;
    if (c.holdFirst) {
        ender.command("hold");
        ASSERT_TRUE(ender.waitFor("status: Hold")) << ender.output();
        // The second hold command takes the call off hold, so the status returns to Connected.
        ender.command("hold");
        ASSERT_TRUE(ender.waitFor("status: Connected")) << ender.output();
        EXPECT_EQ(ender.output().find("Failed"), std::string::npos) << ender.output();
    }
    ender.command("hangup");
    EXPECT_TRUE(ender.waitFor("status: Call Disconnected")) << ender.output();
    EXPECT_TRUE(other.waitFor("status: Call Disconnected")) << other.output();
    // The other phone's output must not contain "481" anywhere.
    EXPECT_EQ(other.output().find("481"), std::string::npos) << other.output();
    quit(*a);
    quit(*b);
    // The log paths follow the roles, not the phone names, so swapped cases check 1002's dialed
    // log.
    EXPECT_EQ(test::fileSize(homeOf(callerUser) + "/CALLLOG_DIALED1_TALVO PHONE"), 252);
    EXPECT_EQ(test::fileSize(homeOf(calleeUser) + "/CALLLOG_RECEIVED1_TALVO PHONE"), 252);
}

// The eight cases cover every combination of the three flags; the lambda turns each case's name
// into the test's name suffix.
INSTANTIATE_TEST_SUITE_P(
    WhoCallsWhoEnds, EitherSideHangsUpE2eTest,
    ::testing::Values(HangUpCase{"CallerEnds", false, false, false},
                      HangUpCase{"CalleeEnds", false, true, false},
                      HangUpCase{"CallerEndsAfterAHold", false, false, true},
                      HangUpCase{"CalleeEndsAfterAHold", false, true, true},
                      HangUpCase{"OtherWayCallerEnds", true, false, false},
                      HangUpCase{"OtherWayCalleeEnds", true, true, false},
                      HangUpCase{"OtherWayCallerEndsAfterAHold", true, false, true},
                      HangUpCase{"OtherWayCalleeEndsAfterAHold", true, true, true}),
    [](const auto& test) { return test.param.name; });

// Hanging up while the call still rings rejects it: the caller sees Disconnected, the callee
// Missed Call, and its missed log lists an entry numbered 1.
TEST_F(CallE2eTest, CalleeRejectsAndTheCallIsMissedThere) {
    ASSERT_TRUE(op.start());
    auto a = phone("1001");
    auto b = phone("1002");
    a->command("dial 1002");
    ASSERT_TRUE(b->waitFor("incoming: 1001")) << b->output();
    b->command("hangup");
    EXPECT_TRUE(a->waitFor("status: Call Disconnected")) << a->output();
    EXPECT_TRUE(b->waitFor("status: Missed Call")) << b->output();
    b->command("calllog missed");
    EXPECT_TRUE(b->waitFor("calllog: 1 | ")) << b->output();
}

// With do-not-disturb on, 1002 refuses the call without answering, and 1001's call ends.
TEST_F(CallE2eTest, DoNotDisturbRefusesTheCall) {
    ASSERT_TRUE(op.start());
    auto a = phone("1001");
    auto b = phone("1002");
    b->command("dnd on");
    ASSERT_TRUE(b->waitFor("dnd: on")) << b->output();
    a->command("dial 1002");
    EXPECT_TRUE(b->waitFor("status: Call rejected by DND ")) << b->output();
    EXPECT_TRUE(a->waitFor("status: Call Disconnected")) << a->output();
}

TEST_F(CallE2eTest, ChallengedInviteReachesTheEchoNumber) {
    // The operator challenges the INVITE with 407; the phone must still reach 600 and hang up
    // cleanly.
    ASSERT_TRUE(op.start({"--invite-challenge", "407", "--rate", "0.02", "--talk-time", "125",
                          "--media-ports", test::OperatorFixture::kMediaPorts}));
    auto a = phone("1001");
    a->command("dial 600");
    EXPECT_TRUE(a->waitFor("status: Connected")) << a->output();
    a->command("hangup");
    EXPECT_TRUE(a->waitFor("status: Call Disconnected")) << a->output();
}

// 486 ends the call by itself, while 700 rings on in Call Progressing until the phone hangs up.
TEST_F(CallE2eTest, BusyAndUnansweredNumbersEndAsDialledCalls) {
    ASSERT_TRUE(op.start());
    auto a = phone("1001");
    a->command("dial 486");
    EXPECT_TRUE(a->waitFor("status: Call Disconnected")) << a->output();
    a->command("dial 700");
    EXPECT_TRUE(a->waitFor("status: Call Progressing")) << a->output();
    a->command("hangup");
    EXPECT_TRUE(a->waitFor("status: Call Disconnected")) << a->output();
    a->command("calllog dialed");
    // Newest first: the cancelled call, logged with no talk time.
    EXPECT_TRUE(a->waitFor("| 700 | 0:00 ")) << a->output();
}

TEST_F(CallE2eTest, TheCallerTransfersTheCalleeToAThirdPhoneAndItsSpeechFollows) {
    ASSERT_TRUE(
        op.start({"--account", "1001:1234", "--account", "1002:1234", "--account", "1003:1234"}));
    std::vector<std::int16_t> speech = test::speechLikeSignal(12.0);
    std::string error;
    ASSERT_TRUE(writeWavFile(op.directory() + "/speech.wav", speech, error)) << error;
    auto a = phone("1001");
    // 1002 sends the prepared speech as its microphone input, and 1003 writes what it plays to
    // heard.wav.
    auto b = phone("1002", {"--capture-file", op.directory() + "/speech.wav", "--legacy-audio"});
    auto c = phone("1003", {"--playback-file", op.directory() + "/heard.wav", "--legacy-audio"});
    a->command("dial 1002");
    ASSERT_TRUE(b->waitFor("incoming: 1001")) << b->output();
    b->command("answer");
    ASSERT_TRUE(a->waitFor("status: Connected")) << a->output();
    // The call placed here is handed over: 1002 now talks to 1003.
    a->command("transfer 1003");
    EXPECT_TRUE(a->waitFor("status: Transfer Successfull")) << a->output();
    ASSERT_TRUE(c->waitFor("incoming: 1002")) << c->output();
    c->command("answer");
    ASSERT_TRUE(c->waitFor("status: Connected")) << c->output();
    // Five seconds of talk between 1002 and 1003 give heard.wav enough speech to compare.
    std::this_thread::sleep_for(5s);
    c->command("hangup");
    // 1003 hanging up must end 1002's call too.
    EXPECT_TRUE(b->waitFor("status: Call Disconnected")) << b->output();
    quit(*a);
    quit(*b);
    quit(*c);
    EXPECT_EQ(test::fileSize(homeOf("1001") + "/CALLLOG_DIALED1_TALVO PHONE"), 252);
    std::vector<std::int16_t> heard;
    ASSERT_TRUE(readWavFile(op.directory() + "/heard.wav", heard, error)) << error;
    // The speech as it sounds after the codec is compared with what 1003 played; some second of it
    // must correlate above 0.6.
    std::vector<std::int16_t> coded = test::throughCodec(speech);
    EXPECT_GT(test::bestSecondHeard(coded, heard), 0.6) << "1002's speech reaches 1003";
}

// Here the callee transfers: 1002, having answered 1001, hands it to 1003, which then sees a call
// from 1001.
TEST_F(CallE2eTest, TransferHandsTheCallerToAThirdPhone) {
    ASSERT_TRUE(
        op.start({"--account", "1001:1234", "--account", "1002:1234", "--account", "1003:1234"}));
    auto a = phone("1001");
    auto b = phone("1002");
    auto c = phone("1003");
    a->command("dial 1002");
    ASSERT_TRUE(b->waitFor("incoming: 1001")) << b->output();
    b->command("answer");
    ASSERT_TRUE(b->waitFor("status: Connected")) << b->output();
    b->command("transfer 1003");
    EXPECT_TRUE(b->waitFor("status: Transfer Successfull")) << b->output();
    EXPECT_TRUE(c->waitFor("incoming: 1001")) << c->output();
    // Only 1002 is quit, and only its received log is checked.
    quit(*b);
    EXPECT_EQ(test::fileSize(homeOf("1002") + "/CALLLOG_RECEIVED1_TALVO PHONE"), 252);
}

}  // namespace
}  // namespace talvo
