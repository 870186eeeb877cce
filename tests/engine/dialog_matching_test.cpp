// Answers and requests from the switch's own address that name another transaction or dialog
// than the phone's, or come after the call they name has ended: they change nothing, and the
// phone's own hang-up reaches the switch even when copies are lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "records/call_log_store.h"
#include "tests/support/engine_harness.h"
#include "tests/support/sip_texts.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;
using test::answerTo;
using test::Datagram;
using test::headerValue;
using test::incomingInvite;
using test::kPeerSdp;
using test::withBody;

// The peer's media address in a session description that moves it elsewhere.
const std::string kMovedSdp =
    "v=0\r\no=- 2 2 IN IP4 10.9.9.9\r\ns=-\r\nc=IN IP4 10.9.9.9\r\nt=0 0\r\n"
    "m=audio 41000 RTP/AVP 18 101\r\na=rtpmap:101 telephone-event/8000\r\n";

// Replaces only the first occurrence of `from`. When `from` is absent the text comes back
// unchanged, so a pattern that no longer matches sends the unaltered message rather than failing
// here.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Every test starts with the engine registered with the simulated switch. SetUp uses ASSERT, so a
// failed registration stops the test before any call is placed.
class DialogMatchingTest : public ::testing::Test {
  protected:
    test::EngineHarness h;
    void SetUp() override { ASSERT_TRUE(h.startRegistered()); }

    // Expects the engine to accept the number and the switch to see an INVITE. When no INVITE
    // arrives it returns an empty Datagram, so the caller's later expectations still run and
    // report instead of dereferencing an empty optional.
    Datagram dial(const std::string& number) {
        EXPECT_EQ(h.engine->dial(number), DialResult::Sent);
        auto invite = h.sipSwitch.receiveStarting("INVITE ");
        EXPECT_TRUE(invite);
        return invite.value_or(Datagram{});
    }
    // An outgoing call to 1002, answered; returns its INVITE.
    Datagram connectedCall() {
        // The 200 carries the peer's session description so the call gets a media destination.
        // Waiting for the ACK and then the Connected status makes sure the engine has taken the
        // answer before the test goes on.
        Datagram invite = dial("1002");
        h.sipSwitch.send(invite.from, withBody(answerTo(invite, "200 OK"), kPeerSdp));
        EXPECT_TRUE(h.sipSwitch.receiveStarting("ACK "));
        EXPECT_TRUE(h.screen.waitFor("status: Connected"));
        return invite;
    }
    CallState callState() { return h.engine->snapshot().callState; }
    // Counts screen lines equal to `line` exactly, so the tests can prove a status was shown once
    // and not repeated.
    int count(const std::string& line) {
        auto lines = h.screen.lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    // Keeps overwriting `last`, so it returns the newest status line rather than the first. A
    // status that replaced "Connected" is therefore caught. It returns an empty string when no
    // status was shown.
    std::string lastStatus() {
        std::string last;
        for (const auto& line : h.screen.lines())
            if (line.starts_with("status: ")) last = line;
        return last;
    }
    // Balance queries that reach the balance server within `window`.
    int balanceQueries(std::chrono::milliseconds window) {
        // The remaining time is recomputed on each pass, so `window` is one deadline for all
        // queries rather than a timeout per query. For example, with 700ms and a query after
        // 200ms, the next wait is at most about 500ms. Counting stops at the first wait that
        // receives nothing.
        int n = 0;
        auto end = std::chrono::steady_clock::now() + window;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left <= 0ms || !h.balance.receive(left)) break;
            ++n;
        }
        return n;
    }
    // The dialled-calls log. Tests expect exactly one row per dialled number, however many late
    // messages arrive.
    std::vector<CallLogRow> dialled() { return h.engine->callLog().loadList(CallLogKind::Dialed); }
};

// After the hang-up has sent a CANCEL, the switch challenges the original INVITE. The challenge is
// a final non-2xx answer, so the phone must acknowledge it on the same Call-ID, but it must not
// retry the INVITE with credentials.
TEST_F(DialogMatchingTest, ChallengeThatComesAfterTheHangUpIsAcknowledgedNotAnswered) {
    Datagram invite = dial("1002");
    h.engine->hangUp();
    ASSERT_TRUE(h.sipSwitch.receiveStarting("CANCEL "));
    h.sipSwitch.send(invite.from,
                     answerTo(invite, "407 Proxy Authentication Required",
                              "Proxy-Authenticate: Digest realm=\"talvo\", nonce=\"late\"\r\n"
                              "Content-Length: 0\r\n\r\n"));
    auto ack = h.sipSwitch.receiveStarting("ACK ", 2s);
    ASSERT_TRUE(ack) << "the late challenge is acknowledged, so it is not sent again";
    EXPECT_EQ(headerValue(ack->text(), "Call-ID: "), headerValue(invite.text(), "Call-ID: "));
    EXPECT_FALSE(h.sipSwitch.receiveStarting("INVITE ", 1s)) << "no call after the hang-up";
    EXPECT_EQ(callState(), CallState::Idle);
    EXPECT_FALSE(h.screen.has("status: Connected"));
    EXPECT_EQ(dialled().size(), 1u);
}

// The first challenge names CSeq 7, an INVITE the phone never sent, so no retry may follow within
// 700ms. Only the challenge to CSeq 1 brings an authenticated retry, whose CSeq moves on to 2.
TEST_F(DialogMatchingTest, ChallengeToAnotherInviteIsIgnoredWhileDialling) {
    Datagram invite = dial("1002");
    std::string challenge = answerTo(invite, "401 Unauthorized",
                                     "WWW-Authenticate: Digest realm=\"talvo\", nonce=\"x\"\r\n"
                                     "Content-Length: 0\r\n\r\n");
    // Only the CSeq number changes. Call-ID, tags and branch still match the phone's INVITE, so
    // the CSeq number alone must make the difference.
    h.sipSwitch.send(invite.from, replaced(challenge, "CSeq: 1 INVITE", "CSeq: 7 INVITE"));
    EXPECT_FALSE(h.sipSwitch.receiveStarting("INVITE ", 700ms));
    h.sipSwitch.send(invite.from, challenge);
    auto retry = h.sipSwitch.receiveStarting("INVITE ", 2s);
    ASSERT_TRUE(retry);
    EXPECT_EQ(headerValue(retry->text(), "CSeq: "), "2 INVITE");
}

// The switch's 200 crosses the CANCEL. The phone must first acknowledge it and then send a BYE on
// the same Call-ID, and the call must never show as Connected or add a second log row.
TEST_F(DialogMatchingTest, AnswerThatCrossesTheHangUpIsEndedWithBye) {
    Datagram invite = dial("1002");
    h.engine->hangUp();
    ASSERT_TRUE(h.sipSwitch.receiveStarting("CANCEL "));
    h.sipSwitch.send(invite.from, withBody(answerTo(invite, "200 OK"), kPeerSdp));
    EXPECT_TRUE(h.sipSwitch.receiveStarting("ACK ", 2s));
    auto bye = h.sipSwitch.receiveStarting("BYE ", 2s);
    ASSERT_TRUE(bye) << "the switch connected a call the user ended: it is ended at once";
    EXPECT_EQ(headerValue(bye->text(), "Call-ID: "), headerValue(invite.text(), "Call-ID: "));
    EXPECT_EQ(callState(), CallState::Idle);
    EXPECT_FALSE(h.screen.has("status: Connected"));
    EXPECT_EQ(dialled().size(), 1u);
}

// A 183 carrying rate text and a repeated 200 arrive after the call is connected. The repeat is
// acknowledged again, but neither may move the status away from Connected.
TEST_F(DialogMatchingTest, LateProvisionalLeavesTheCallConnectedAndOneHangUpEndsItOnce) {
    Datagram invite = connectedCall();
    balanceQueries(300ms);  // the one after registration
    h.sipSwitch.send(invite.from, answerTo(invite, "183 Session Progress",
                                           "Rate=0.02 TalkTime=125\r\nContent-Length: 0\r\n\r\n"));
    h.sipSwitch.send(invite.from, withBody(answerTo(invite, "200 OK"), kPeerSdp));
    EXPECT_TRUE(h.sipSwitch.receiveStarting("ACK ", 1s)) << "a repeated 200 is acknowledged";
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(lastStatus(), "status: Connected");
    EXPECT_EQ(callState(), CallState::Connected);

    h.engine->hangUp();
    // The hang-up sends two BYE copies at once, and the switch answers both. Ending the call must
    // still happen once: exactly one disconnect status, one cleared rate line, one balance query
    // and one log row.
    auto bye1 = h.sipSwitch.receiveStarting("BYE ");
    auto bye2 = h.sipSwitch.receiveStarting("BYE ");
    ASSERT_TRUE(bye1 && bye2);
    h.sipSwitch.send(invite.from, answerTo(*bye1, "200 OK", "\r\n"));
    h.sipSwitch.send(invite.from, answerTo(*bye2, "200 OK", "\r\n"));
    EXPECT_EQ(balanceQueries(700ms), 1);
    EXPECT_EQ(count("status: Call Disconnected"), 1);
    EXPECT_EQ(count("rate: -- --"), 1);
    EXPECT_EQ(dialled().size(), 1u);
}

// Once the first two copies go unanswered, more copies follow, and the third and fourth together
// take at least 1200ms. The answer to the fourth copy must stop any further ones for the next 3s.
TEST_F(DialogMatchingTest, ByeIsSentAgainOnItsTimersUntilAnswered) {
    Datagram invite = connectedCall();
    h.engine->hangUp();
    ASSERT_TRUE(h.sipSwitch.receiveStarting("BYE "));
    ASSERT_TRUE(h.sipSwitch.receiveStarting("BYE "));
    // As if both copies were lost: later copies follow at growing intervals.
    auto start = std::chrono::steady_clock::now();
    auto third = h.sipSwitch.receiveStarting("BYE ", 2s);
    auto fourth = h.sipSwitch.receiveStarting("BYE ", 3s);
    ASSERT_TRUE(third && fourth);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 1200ms) << "the second retransmission waits twice as long";
    // Retransmissions are byte-identical, so the switch sees them as one transaction.
    EXPECT_EQ(third->text(), fourth->text());
    h.sipSwitch.send(invite.from, answerTo(*fourth, "200 OK", "\r\n"));
    EXPECT_FALSE(h.sipSwitch.receiveStarting("BYE ", 3s)) << "the answer ends the copies";
}

// CANCEL is retransmitted like BYE until its 200 arrives. The 487 then ends the INVITE, and as a
// final non-2xx answer it must be acknowledged; after that no further CANCEL may go out.
TEST_F(DialogMatchingTest, CancelIsSentAgainUntilAnswered) {
    Datagram invite = dial("1002");
    h.engine->hangUp();
    ASSERT_TRUE(h.sipSwitch.receiveStarting("CANCEL "));
    ASSERT_TRUE(h.sipSwitch.receiveStarting("CANCEL "));
    auto third = h.sipSwitch.receiveStarting("CANCEL ", 2s);
    ASSERT_TRUE(third);
    h.sipSwitch.send(invite.from, answerTo(*third, "200 OK", "\r\n"));
    h.sipSwitch.send(invite.from, answerTo(invite, "487 Request Terminated", "\r\n"));
    EXPECT_TRUE(h.sipSwitch.receiveStarting("ACK ", 1s));
    EXPECT_FALSE(h.sipSwitch.receiveStarting("CANCEL ", 2s));
}

// The 200 for the first call's BYE arrives while the second call is still being dialled. It
// carries the first call's Call-ID, so the second call must stay in Calling and later connect and
// be acknowledged under its own Call-ID.
TEST_F(DialogMatchingTest, LateAnswerToTheLastCallsByeLeavesTheNextCallAlone) {
    Datagram first = connectedCall();
    h.engine->hangUp();
    auto bye = h.sipSwitch.receiveStarting("BYE ");
    ASSERT_TRUE(bye);
    Datagram second = dial("1003");
    h.sipSwitch.send(first.from, answerTo(*bye, "200 OK", "\r\n"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(callState(), CallState::Calling);
    EXPECT_EQ(lastStatus(), "status: Calling...1003");
    h.sipSwitch.send(second.from, withBody(answerTo(second, "200 OK"), kPeerSdp));
    EXPECT_TRUE(h.screen.waitFor("status: Connected"));
    auto ack = h.sipSwitch.receiveStarting("ACK ");
    ASSERT_TRUE(ack);
    EXPECT_EQ(headerValue(ack->text(), "Call-ID: "), headerValue(second.text(), "Call-ID: "));
}

// What the switch's address may carry during a connected outgoing call that names another
// dialog; `reply` is the start of the phone's answer ("" for none).
struct StrayCase {
    // Used as the test name by the instantiation's name generator and by PrintTo, so it must be a
    // valid gtest name: letters, digits and underscores only.
    std::string name;
    std::string text;   // "{CALLID}" stands for the call's own Call-ID
    std::string reply;  // expected start of the phone's answer, "" when it must stay silent
};

// Found by gtest through argument-dependent lookup, so failure messages show the case name instead
// of the raw SIP text.
void PrintTo(const StrayCase& c, std::ostream* out) {
    *out << c.name;
}

// Inherits the fixture, so every stray case starts registered and can use connectedCall.
class StrayDatagramTest : public DialogMatchingTest,
                          public ::testing::WithParamInterface<StrayCase> {};

TEST_P(StrayDatagramTest, LeavesTheCallAndItsMediaAsTheyAre) {
    Datagram invite = connectedCall();
    // Saved before the stray datagram so the test can prove it left the media destination alone.
    // at(0) throws if the snapshot has no call, which gtest reports as a failure.
    Ipv4Endpoint media = h.engine->snapshot().calls.at(0).mediaDestination;
    std::string text =
        replaced(GetParam().text, "{CALLID}", headerValue(invite.text(), "Call-ID: "));
    h.sipSwitch.send(invite.from, text);
    // An expected reply is matched on its status line only. An empty `reply` means the phone must
    // send nothing at all within 500ms, which is checked with receive() for any datagram.
    if (!GetParam().reply.empty()) {
        auto reply = h.sipSwitch.receiveStarting("SIP/2.0 ", 2s);
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->text().starts_with(GetParam().reply)) << reply->text();
    } else {
        EXPECT_FALSE(h.sipSwitch.receive(500ms)) << "nothing to answer";
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(callState(), CallState::Connected);
    EXPECT_EQ(lastStatus(), "status: Connected");
    EXPECT_FALSE(h.screen.has("status: Transfer Successfull"));
    EXPECT_EQ(h.engine->snapshot().calls.at(0).mediaDestination, media);
    // The call's own re-INVITE is still answered, and its hang-up is a BYE.
    std::string reInvite = incomingInvite(headerValue(invite.text(), "Call-ID: "), "5");
    reInvite = replaced(reInvite, "To: <sip:1001@127.0.0.1>",
                        "To: " + headerValue(invite.text(), "From: "));
    reInvite = replaced(reInvite, "tag=bob1", "tag=as1");
    h.sipSwitch.send(invite.from, reInvite);
    auto ok = h.sipSwitch.receiveStarting("SIP/2.0 ", 2s);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->text().starts_with("SIP/2.0 200 OK\r\n")) << ok->text();
    h.engine->hangUp();
    EXPECT_TRUE(h.sipSwitch.receiveStarting("BYE "));
}

// A BYE whose Call-ID and tags match no dialog. The ByeWithTheCallIdButAnotherTag case swaps in
// the call's own Call-ID, so there the tags alone must keep it from ending the call.
const std::string kStrangerBye =
    "BYE sip:1001@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKs1\r\n"
    "From: <sip:1003@127.0.0.1>;tag=eve1\r\nTo: <sip:1001@127.0.0.1>;tag=x1\r\n"
    "Call-ID: stranger-1\r\nCSeq: 2 BYE\r\nContent-Length: 0\r\n\r\n";

// Requests that name no dialog get an answer: 486 for a new INVITE during the call, 481 for BYE or
// CANCEL. Responses never get an answer, including a 200 whose session description would move the
// media and a 202 with the call's own Call-ID when no REFER was sent.
INSTANTIATE_TEST_SUITE_P(
    FromTheSwitchAddress, StrayDatagramTest,
    ::testing::Values(
        StrayCase{"StrangersInvite", replaced(incomingInvite("stranger-1"), "1002", "1003"),
                  "SIP/2.0 486 Busy Here"},
        StrayCase{"StrangersBye", kStrangerBye, "SIP/2.0 481 "},
        StrayCase{"ByeWithTheCallIdButAnotherTag", replaced(kStrangerBye, "stranger-1", "{CALLID}"),
                  "SIP/2.0 481 "},
        StrayCase{"StrangersCancel",
                  "CANCEL sip:1001@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060\r\n"
                  "From: <sip:1003@127.0.0.1>;tag=eve1\r\nTo: <sip:1001@127.0.0.1>\r\n"
                  "Call-ID: stranger-1\r\nCSeq: 1 CANCEL\r\n\r\n",
                  "SIP/2.0 481 "},
        StrayCase{"OkForAnotherBye", "SIP/2.0 200 OK\r\nCall-ID: stranger-1\r\nCSeq: 2 BYE\r\n\r\n",
                  ""},
        StrayCase{"OkForAnotherCancel",
                  "SIP/2.0 200 OK\r\nCall-ID: stranger-1\r\nCSeq: 1 CANCEL\r\n\r\n", ""},
        StrayCase{"AcceptedForAnotherRefer",
                  "SIP/2.0 202 Accepted\r\nCall-ID: stranger-1\r\nCSeq: 2 REFER\r\n\r\n", ""},
        StrayCase{"AcceptedForNoReferOfThisCall",
                  "SIP/2.0 202 Accepted\r\nCall-ID: {CALLID}\r\nCSeq: 2 REFER\r\n\r\n", ""},
        StrayCase{"OkForAnotherInviteMovingTheMedia",
                  withBody("SIP/2.0 200 OK\r\nFrom: <sip:1001@127.0.0.1>;tag=f\r\n"
                           "To: <sip:1002@127.0.0.1>;tag=t\r\nCall-ID: stranger-1\r\n"
                           "CSeq: 1 INVITE\r\n",
                           kMovedSdp),
                  ""},
        StrayCase{"ForbiddenForAnotherRegister",
                  "SIP/2.0 403 Forbidden\r\nCall-ID: stranger-1\r\nCSeq: 2 REGISTER\r\n\r\n", ""},
        StrayCase{"RingingForAnotherInvite",
                  "SIP/2.0 180 Ringing\r\nCall-ID: stranger-1\r\nCSeq: 1 INVITE\r\n\r\n", ""}),
    [](const auto& test) { return test.param.name; });

// The same stray INVITE and BYE during a call the phone received and answered. They are sent to
// the phone's own SIP address, and the call must stay Connected.
TEST_F(DialogMatchingTest, StrangersInviteAndByeLeaveAReceivedCallConnected) {
    h.sipSwitch.send(h.phoneSip, incomingInvite("call-a"));
    ASSERT_TRUE(h.screen.waitFor("incoming: 1002"));
    ASSERT_TRUE(h.engine->answer());
    ASSERT_TRUE(h.screen.waitFor("status: Connected"));
    h.sipSwitch.send(h.phoneSip, replaced(incomingInvite("stranger-1"), "1002", "1003"));
    EXPECT_TRUE(h.sipSwitch.receiveStarting("SIP/2.0 486 Busy Here\r\n"));
    h.sipSwitch.send(h.phoneSip, kStrangerBye);
    EXPECT_TRUE(h.sipSwitch.receiveStarting("SIP/2.0 481 "));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(callState(), CallState::Connected);
    EXPECT_EQ(lastStatus(), "status: Connected");
}

}  // namespace
}  // namespace talvo
