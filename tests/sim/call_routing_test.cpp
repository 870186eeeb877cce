// Calls between two phones through the switch's router, every message built by the phone's
// own builders and read back through the phone's own wire decoding.
#include <gtest/gtest.h>

#include "sip/billing.h"
#include "sip/digest.h"
#include "sip/sip_ack.h"
#include "tests/sim/call_bench.h"

namespace talvo::sim {
namespace {

using test::FakePhone;
using test::headerIn;
using test::startsWith;
using test::SwitchBench;
using test::TwoPhones;
using test::wireProfileNamed;

// True when `part` appears anywhere in `text`.
bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// A pair of wire disguises: the switch options that enable them, the profile names the caller and
// the callee use, and the switch socket the callee talks to.
struct DisguiseCase {
    std::string name;
    std::vector<std::string> args;
    std::string callerWire;
    std::string calleeWire;
    std::uint16_t calleeSocketOffset;  // the callee talks to another port of the switch
};

class CallBetweenDisguises : public ::testing::TestWithParam<DisguiseCase> {};

// A whole call, from INVITE through ACK and BYE to the switch's own answer to a repeated BYE, with
// each phone using its own disguise. Every text must arrive exactly as the other phone built it,
// so the switch re-encodes between disguises without changing the SIP content.
TEST_P(CallBetweenDisguises, EveryMessageReachesTheOtherPhoneInItsOwnDisguise) {
    const DisguiseCase& c = GetParam();
    SwitchBench bench(c.args);
    // With an offset of 7, the callee registers on and talks to the switch port plus 7 while the
    // caller uses the base port. received() then checks that every reply to the callee leaves from
    // that socket.
    const Ipv4Endpoint calleeSocket{
        bench.config.switchEndpoint.address,
        static_cast<std::uint16_t>(bench.config.switchEndpoint.port + c.calleeSocketOffset)};
    FakePhone a(bench, "1001", 1041, wireProfileNamed(bench.config, c.callerWire));
    FakePhone b(bench, "1002", 1042, wireProfileNamed(bench.config, c.calleeWire), calleeSocket);
    a.registerAtSwitch();
    b.registerAtSwitch();

    const std::string sent = a.dial("1002");
    const std::string invite = b.receivedOne();
    EXPECT_EQ(invite, sent);
    // The route trace names the address the callee registered from: loopback, port 1042.
    EXPECT_TRUE(contains(bench.trace(), "route: INVITE 1001 -> 1002 (127.0.0.1:1042)\n"))
        << bench.trace();
    b.takeInvite(invite);
    // takeInvite reads the caller's number from the From header, so this checks the forwarded From
    // header.
    EXPECT_EQ(b.remoteNumber, "1001");

    EXPECT_EQ(a.receivedOne(), b.progress());
    const std::string ok = b.answer();
    EXPECT_EQ(a.receivedOne(), ok);
    EXPECT_EQ(b.receivedOne(), a.acknowledge(ok));
    // The router marks the call Answered once the caller's ACK has passed.
    EXPECT_EQ(bench.router.find(a.callId)->phase, CallPhase::Answered);

    const std::string bye = a.bye();
    EXPECT_EQ(b.receivedOne(), bye);
    EXPECT_EQ(a.receivedOne(), b.ok(bye));
    // After the callee's 200 to the BYE the call is Ended but still known, which lets the repeated
    // BYE below be answered.
    EXPECT_EQ(bench.router.find(a.callId)->phase, CallPhase::Ended);
    // The phone's second BYE finds the call over and is answered by the switch.
    a.bye();
    EXPECT_TRUE(startsWith(a.receivedOne(), "SIP/2.0 200 OK"));
    EXPECT_TRUE(b.received().empty());
    // After the linger time the router forgets the call, so find returns null.
    bench.advance(CallRouter::kLingerMs);
    EXPECT_EQ(bench.router.find(a.callId), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    WirePairs, CallBetweenDisguises,
    ::testing::Values(
        DisguiseCase{"PlainToPlain", {}, "plain", "plain", 0},
        DisguiseCase{"XorToFirstRun", {"--wire", "xor"}, "announced xor", "first-run", 7},
        DisguiseCase{"AdditiveToPlain", {"--wire", "add"}, "announced", "plain", 0},
        DisguiseCase{"FirstRunToAdditive", {"--wire", "add"}, "first-run", "announced", 3},
        DisguiseCase{
            "HttpPrefixToPlain", {"--signalling-mode", "1"}, "http+builtin-key", "plain", 0}),
    test::CaseName());

struct RefusalCase {
    std::string name;
    std::string target;
    bool calleeRegistered;
    std::string statusLine;
};

class RefusedInvite : public ::testing::TestWithParam<RefusalCase> {};

// When the switch refuses an INVITE itself, its answer carries "1 INVITE" in CSeq and a To tag, so
// the phone's ACK can belong to it. The ACK then goes to no one: the outbox stays empty and only
// the trace records it.
TEST_P(RefusedInvite, IsAnsweredByTheSwitchWhichKeepsTheAck) {
    const RefusalCase& c = GetParam();
    SwitchBench bench;
    FakePhone a(bench, "1001", 1041);
    FakePhone b(bench, "1002", 1042);
    a.registerAtSwitch();
    if (c.calleeRegistered) b.registerAtSwitch();
    a.dial(c.target);
    const std::string answer = a.receivedOne();
    EXPECT_TRUE(startsWith(answer, c.statusLine)) << answer;
    // dial() raises callCSeq from 0 to 1, so the refused INVITE is CSeq 1.
    EXPECT_EQ(headerIn(answer, "CSeq"), "1 INVITE");
    EXPECT_TRUE(contains(headerIn(answer, "To"), ";tag="));
    a.acknowledge(answer);
    EXPECT_TRUE(bench.outbox.empty());
    EXPECT_TRUE(contains(bench.trace(), "route: ACK from 127.0.0.1:1041 absorbed"));
}

// An unknown number and a known but unregistered one both get 404; a phone calling its own number
// gets 486.
INSTANTIATE_TEST_SUITE_P(
    Targets, RefusedInvite,
    ::testing::Values(RefusalCase{"NoSuchAccount", "999", true, "SIP/2.0 404 Not Found\r\n"},
                      RefusalCase{"NotRegistered", "1002", false, "SIP/2.0 404 Not Found\r\n"},
                      RefusalCase{"Itself", "1001", true, "SIP/2.0 486 Busy Here\r\n"}),
    test::CaseName());

// The callee's 486 passes to the caller unchanged. The switch acknowledges it to the callee
// itself, with "1 ACK" in CSeq and the same To header, tag included. The caller's own ACK
// afterwards is absorbed.
TEST(CallRouting, CalleeFailureGoesToTheCallerAndTheSwitchAcknowledgesIt) {
    TwoPhones p;
    p.ring();
    const std::string rejected = p.b.reject();
    EXPECT_EQ(p.a.receivedOne(), rejected);
    const std::string ack = p.b.receivedOne();
    EXPECT_TRUE(startsWith(ack, "ACK sip:1002@")) << ack;
    EXPECT_EQ(headerIn(ack, "CSeq"), "1 ACK");
    EXPECT_EQ(headerIn(ack, "To"), headerIn(rejected, "To"));
    p.a.acknowledge(rejected);
    EXPECT_TRUE(p.bench.outbox.empty());
}

TEST(CallRouting, CancelIsAnsweredHerePassedOnOnceAndItsRequestTerminatedGoesBack) {
    TwoPhones p;
    p.ring();
    const std::string cancel = p.a.cancel();
    // The switch answers the CANCEL with its own 200 at once, before the callee has replied.
    EXPECT_EQ(headerIn(p.a.receivedOne(), "CSeq"), "1 CANCEL");
    EXPECT_EQ(p.b.receivedOne(), cancel);
    p.a.cancel();  // the phone sends CANCEL twice
    // The repeated CANCEL is answered again but is not passed to the callee a second time.
    EXPECT_EQ(headerIn(p.a.receivedOne(), "CSeq"), "1 CANCEL");
    EXPECT_TRUE(p.b.received().empty());

    p.b.ok(cancel);  // the callee's 200 to the CANCEL stays at the switch
    EXPECT_TRUE(p.a.received().empty());
    // The callee's 487 reaches the caller unchanged, and the switch sends the callee the ACK for
    // it.
    const std::string terminated = p.b.terminated(cancel);
    EXPECT_EQ(p.a.receivedOne(), terminated);
    EXPECT_TRUE(startsWith(p.b.receivedOne(), "ACK "));
    p.a.acknowledge(terminated);
    EXPECT_TRUE(p.bench.outbox.empty());
    // Once the 487 has been acknowledged, the call is Ended.
    EXPECT_EQ(p.bench.router.find(p.a.callId)->phase, CallPhase::Ended);
}

// The callee's 200 has already reached the caller when the CANCEL arrives, so the switch answers
// the CANCEL and ends the callee's side with a BYE of its own.
TEST(CallRouting, CancelCrossingTheAnswerEndsTheCalleeWithABye) {
    TwoPhones p;
    p.ring();
    p.b.answer();
    const std::string ok = p.a.receivedOne();
    p.a.cancel();
    EXPECT_EQ(headerIn(p.a.receivedOne(), "CSeq"), "1 CANCEL");
    const std::string bye = p.b.receivedOne();
    EXPECT_TRUE(startsWith(bye, "BYE sip:1002@127.0.0.1:1042 SIP/2.0")) << bye;
    // The BYE carries the callee's own tag, 999123456, which takeInvite set as the callee's
    // remoteTag.
    EXPECT_EQ(headerIn(bye, "To"), "<sip:1002@127.0.0.1:75>;tag=999123456");
    p.b.ok(bye);
    // The callee's 200 to the switch's BYE is not passed on to the caller.
    EXPECT_TRUE(p.a.received().empty());
    // The caller's ACK for the 200 it got before giving up goes no further.
    p.a.acknowledge(ok);
    EXPECT_TRUE(p.b.received().empty());
}

// The caller sends a re-INVITE first and then the callee. For each one, the INVITE, its 200 and
// the ACK must cross the switch in order.
TEST(CallRouting, HoldReInvitesGoBothWaysWithTheirAnswersAndAcks) {
    TwoPhones p;
    p.connect();
    for (FakePhone* sender : {&p.a, &p.b}) {
        FakePhone* other = sender == &p.a ? &p.b : &p.a;
        const std::string hold = sender->reinvite();
        EXPECT_EQ(other->receivedOne(), hold);
        const std::string ok = other->ok(hold);
        EXPECT_EQ(sender->receivedOne(), ok);
        sender->acknowledge(ok);
        EXPECT_TRUE(startsWith(other->receivedOne(), "ACK "));
    }
}

struct DecorationCase {
    std::string name;
    std::vector<std::string> args;
    std::string inviteLine;    // added to the INVITE the callee gets ("" for none)
    std::string progressLine;  // added to the 183 the caller gets
    std::string okLines;       // added to the 200 the caller gets
};

class AnswerDecoration : public ::testing::TestWithParam<DecorationCase> {};

// The switch's extra lines go in right after the first line of the INVITE, the 183 and the 200,
// and nothing else changes. The test also checks what the phone shows from the billing line, and
// that the ACK and BYE still reach the other phone whatever route set they carry.
TEST_P(AnswerDecoration, SwitchAddsItsLinesRightAfterTheStatusLine) {
    const DecorationCase& c = GetParam();
    TwoPhones p(c.args);
    const std::string sent = p.a.dial("1002");
    const std::string invite = p.b.receivedOne();
    // The request line as the callee receives it; the inserted line must start right after it.
    const std::string firstLine = "INVITE sip:1002@127.0.0.1:75 SIP/2.0\r\n";
    EXPECT_EQ(invite.substr(firstLine.size(), c.inviteLine.size()), c.inviteLine);
    // The forwarded INVITE is the sent headers up to the body, plus the body, plus the inserted
    // line. Any other added or dropped byte changes the size.
    EXPECT_EQ(invite.size(), sent.find("v=0") + p.a.sessionBody().size() + c.inviteLine.size());
    p.b.takeInvite(invite);
    const std::string progress = p.b.progress();
    const std::string got183 = p.a.receivedOne();
    const std::string status183 = "SIP/2.0 183 Session Progress\r\n";
    // The caller's 183 is the callee's 183 with the switch's line after its status line.
    EXPECT_EQ(got183, status183 + c.progressLine + progress.substr(status183.size()));
    const std::string ok = p.b.answer();
    const std::string got200 = p.a.receivedOne();
    // 16 is the length of "SIP/2.0 200 OK\r\n"; the rest of the callee's 200 must follow the added
    // lines unchanged.
    EXPECT_EQ(got200, "SIP/2.0 200 OK\r\n" + c.okLines + ok.substr(16));
    // The phone reads what it shows from them.
    RateAndTalkTime shown = readRateAndTalkTime(got200);
    EXPECT_EQ(shown.rate, contains(c.okLines, "Rate=0.02") ? "0.02" : "");
    // A talk time of 125 seconds is shown as "2:5 m", minutes and seconds with no padding; with no
    // talk time the phone shows "0:0 m".
    EXPECT_EQ(shown.talkTime, contains(c.okLines, "TalkTime=125") ? "2:5 m" : "0:0 m");

    // Whatever the phone makes of the route set, its ACK and BYE reach the callee.
    const std::string ack = p.a.acknowledge(got200);
    EXPECT_EQ(p.b.receivedOne(), ack);
    const std::string bye = p.b.bye();
    EXPECT_EQ(p.a.receivedOne(), bye);
    // Only the cases that add a Record-Route leave the callee with a Route header naming the
    // switch in its BYE.
    EXPECT_EQ(contains(bye, "Route: <sip:127.0.0.1:75"), !c.inviteLine.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Options, AnswerDecoration,
    ::testing::Values(
        DecorationCase{"Nothing", {}, "", "", ""},
        DecorationCase{
            "Rate", {"--rate", "0.02"}, "", "X-Billing: Rate=0.02\r\n", "X-Billing: Rate=0.02\r\n"},
        DecorationCase{"TalkTime",
                       {"--talk-time", "125"},
                       "",
                       "X-Billing: TalkTime=125\r\n",
                       "X-Billing: TalkTime=125\r\n"},
        DecorationCase{"RateAndTalkTimeWithLooseRoute",
                       {"--rate", "0.02", "--talk-time", "125", "--record-route", "loose"},
                       "Record-Route: <sip:127.0.0.1:75;lr>\r\n",
                       "X-Billing: Rate=0.02 TalkTime=125\r\n",
                       "X-Billing: Rate=0.02 TalkTime=125\r\nRecord-Route: "
                       "<sip:127.0.0.1:75;lr>\r\n"},
        DecorationCase{"StrictRoute",
                       {"--record-route", "strict"},
                       "Record-Route: <sip:127.0.0.1:75>\r\n",
                       "",
                       "Record-Route: <sip:127.0.0.1:75>\r\n"}),
    test::CaseName());

// With a strict route, the caller's ACK names the switch in its request line and moves the
// callee's address into a Route header. The switch has to route it by Call-ID, and the callee gets
// it unchanged.
TEST(CallRouting, StrictRouteAckNamesTheSwitchAndIsRoutedByCallId) {
    TwoPhones p({"--record-route", "strict"});
    p.ring();
    p.b.answer();
    const std::string ack = p.a.acknowledge(p.a.receivedOne());
    EXPECT_TRUE(startsWith(ack, "ACK sip:127.0.0.1:75 SIP/2.0\r\n")) << ack;
    EXPECT_TRUE(contains(ack, "\r\nRoute: <1002@127.0.0.1:75>\r\n")) << ack;
    EXPECT_EQ(p.b.receivedOne(), ack);
}

struct ChallengeCase {
    std::string name;
    std::vector<std::string> args;
    std::string password;
    std::string statusLine;  // of the challenge
    bool accepted;
};

class InviteChallengeFlow : public ::testing::TestWithParam<ChallengeCase> {};

// An INVITE is challenged, acknowledged and retried with a digest. The right password lets the
// retry reach the callee; the wrong one gets 403 from the switch and nothing goes to the callee.
TEST_P(InviteChallengeFlow, RetryWithTheRightDigestIsRoutedTheWrongOneRefused) {
    const ChallengeCase& c = GetParam();
    TwoPhones p(c.args);
    p.a.dial("1002");
    const std::string challenge = p.a.receivedOne();
    ASSERT_TRUE(startsWith(challenge, c.statusLine)) << challenge;
    // The challenge comes from the switch alone; the callee sees nothing of the first INVITE.
    EXPECT_TRUE(p.b.received().empty());

    // The phone: ACK for the challenge, then the retry with its authorization line.
    DigestState digest;
    // The status code is taken from the expected status line, so the proxy case reads 407 and the
    // others read 401.
    const int status = c.statusLine.find("407") != std::string::npos ? 407 : 401;
    EXPECT_EQ(readChallenge(challenge, status, digest), ChallengedRequest::Invite);
    InviteChallengeIds ids = readInviteChallengeIds(challenge);
    ChallengeAckParams ack;
    ack.target = "1002";
    ack.branch = ids.branch;
    ack.localTag = p.a.localTag;
    ack.remoteTag = ids.remoteTag;
    // The counter is the phone's current one, so the ACK's Call-ID matches the challenged INVITE.
    // Its CSeq is 1, the same as that INVITE's.
    ack.callIdCounter = p.a.callCounter;
    ack.challengeCSeq = 1;
    p.a.send(buildChallengeAck(p.a.identity, ack));
    // The switch absorbs the ACK for its own challenge.
    EXPECT_TRUE(p.bench.outbox.empty());
    const std::string authorization = buildAuthorizationLine(digest, false, "1001", c.password,
                                                             switchHostText(p.a.identity), "1002");
    // With an authorization, dial() keeps the call counter, and so the Call-ID, but raises the
    // CSeq from 1 to 2.
    const std::string retry = p.a.dial("1002", authorization);
    EXPECT_EQ(headerIn(retry, "CSeq"), "2 INVITE");
    if (c.accepted) {
        // The body of the retry is the phone's session body, so the callee gets the retry exactly
        // as sent.
        EXPECT_EQ(p.b.receivedOne(), retry.substr(0, retry.find("v=0")) + p.a.sessionBody());
        EXPECT_TRUE(p.a.received().empty());
    } else {
        EXPECT_TRUE(startsWith(p.a.receivedOne(), "SIP/2.0 403 Forbidden\r\n"));
        EXPECT_TRUE(p.b.received().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, InviteChallengeFlow,
    ::testing::Values(ChallengeCase{"Unauthorized",
                                    {"--invite-challenge", "401"},
                                    "1234",
                                    "SIP/2.0 401 Unauthorized\r\nWWW-Authenticate: Digest",
                                    true},
                      ChallengeCase{
                          "ProxyWithoutQopWithOpaque",
                          {"--invite-challenge", "407", "--qop", "none", "--opaque"},
                          "1234",
                          "SIP/2.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Digest",
                          true},
                      ChallengeCase{"WrongPassword",
                                    {"--invite-challenge", "401"},
                                    "4321",
                                    "SIP/2.0 401 Unauthorized\r\n",
                                    false}),
    test::CaseName());

// Once a call has passed the challenge, a re-INVITE from the callee with no Authorization line, a
// made-up To tag and CSeq 5 still goes straight to the caller.
TEST(CallRouting, ReInvitesOfAChallengedCallAreNotChallengedAgain) {
    TwoPhones p({"--invite-challenge", "401"});
    p.a.dial("1002");
    DigestState digest;
    readChallenge(p.a.receivedOne(), 401, digest);
    p.a.dial("1002", buildAuthorizationLine(digest, false, "1001", "1234",
                                            switchHostText(p.a.identity), "1002"));
    p.b.takeInvite(p.b.receivedOne());
    p.b.answer();
    p.a.acknowledge(p.a.receivedOne());
    p.b.receivedOne();
    InviteParams params;
    params.target = "1001";
    params.toTag = "x";
    params.callId = p.b.callId;
    params.callCSeq = 5;
    const std::string hold = buildInvite(p.b.identity, params);
    p.b.send(hold);
    EXPECT_EQ(p.a.receivedOne(), hold);
}

TEST(CallRouting, NotifyAfterAnswerReachesTheCallerAndItsOkStaysHere) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        // The loop runs once without the NOTIFY option and once with it.
        TwoPhones p(on ? std::vector<std::string>{"--notify-after-answer"}
                       : std::vector<std::string>{});
        p.connect();
        auto texts = p.a.received();
        // With the option on, exactly one NOTIFY reaches the caller after the call connects; with
        // it off, nothing does.
        ASSERT_EQ(texts.size(), on ? 1u : 0u);
        if (!on) continue;
        EXPECT_TRUE(startsWith(texts[0], "NOTIFY sip:1001@127.0.0.1:1041 SIP/2.0\r\n"));
        EXPECT_EQ(headerIn(texts[0], "Call-ID"), p.a.callId);
        p.a.ok(texts[0]);
        // The caller's 200 to that NOTIFY stays at the switch, and the trace records it.
        EXPECT_TRUE(p.bench.outbox.empty());
        EXPECT_TRUE(contains(p.bench.trace(), "to the switch's NOTIFY from 1001"));
    }
}

TEST(CallRouting, CallsSharingACallIdStayApart) {
    SwitchBench bench;
    FakePhone a(bench, "1001", 1041);
    FakePhone b(bench, "1002", 1042);
    a.registerAtSwitch();
    b.registerAtSwitch();
    // Phones count Call-IDs from nearly the same start: both use 7@127.0.0.1.
    a.callCounter = 6;
    b.callCounter = 6;
    a.dial("1002");
    b.takeInvite(b.receivedOne());
    b.answer();
    a.acknowledge(a.receivedOne());
    b.receivedOne();
    a.bye();
    b.ok(b.receivedOne());
    a.receivedOne();
    // The finished call is still remembered when 1002 calls back with the same Call-ID.
    FakePhone callback(bench, "1002", 1042);
    callback.callCounter = 6;
    callback.dial("1001");
    // The callback reuses the Call-ID of the finished call. The switch must still route it as a
    // new call from 1002 to 1001.
    ASSERT_EQ(callback.callId, a.callId);
    const std::string invite = a.receivedOne();
    EXPECT_TRUE(startsWith(invite, "INVITE sip:1001@")) << invite;
    a.takeInvite(invite);
    a.progress();
    // The callee's 183 finds its way back to the calling side of the new call.
    EXPECT_TRUE(startsWith(callback.receivedOne(), "SIP/2.0 183"));
}

TEST(CallRouting, WhatBelongsToNoCallIsDroppedOrRefused) {
    TwoPhones p;
    // A response whose Call-ID matches no call is dropped without any answer.
    p.a.send("SIP/2.0 200 OK\r\nCall-ID: 1@x\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(p.bench.outbox.empty());
    for (const char* method : {"BYE", "CANCEL", "REFER", "NOTIFY"}) {
        p.a.send(std::string(method) +
                 " sip:1002@127.0.0.1:75 SIP/2.0\r\nCall-ID: 1@x\r\nCSeq: 3 " + method +
                 "\r\nContent-Length: 0\r\n\r\n");
        // Each of these requests with an unknown Call-ID is answered 481 by the switch.
        EXPECT_TRUE(startsWith(p.a.receivedOne(), "SIP/2.0 481 ")) << method;
    }
    // A phone that is no leg of a call cannot end it.
    p.connect();
    // 1003 never registers. It sends a BYE with the live call's Call-ID and gets 481, and the
    // callee receives nothing.
    FakePhone stranger(p.bench, "1003", 1043);
    stranger.callId = p.a.callId;
    stranger.remoteNumber = "1002";
    stranger.bye();
    EXPECT_TRUE(startsWith(stranger.receivedOne(), "SIP/2.0 481 "));
    EXPECT_TRUE(p.b.received().empty());
}

}  // namespace
}  // namespace talvo::sim
