// The switch playing a broken or hostile peer: a late INVITE challenge, a provisional answer
// replayed after the answer, and datagrams of other dialogs forged into a connected call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/forged_datagrams.h"
#include "sim/sip_answer.h"
#include "sim/sip_text_edit.h"
#include "tests/sim/call_bench.h"

namespace talvo::sim {
namespace {

using test::CaseName;
using test::headerIn;
using test::OnePhone;
using test::parsedOptions;
using test::startsWith;
using test::TwoPhones;

TEST(HostileSwitchOptions, ReadTheirValuesAndRefuseOthers) {
    const OperatorOptions defaults = parsedOptions({});
    EXPECT_FALSE(defaults.challengeForever);
    EXPECT_EQ(defaults.delayChallengeMs, 0u);
    EXPECT_EQ(defaults.replayProvisionalMs, 0u);
    EXPECT_TRUE(defaults.forgeries.empty());
    EXPECT_EQ(defaults.forgeAfterMs, 1000u);
    EXPECT_FALSE(defaults.forgeMedia);

    const OperatorOptions o =
        parsedOptions({"--challenge-forever", "--delay-challenge", "1500",
                       "--replay-provisional=300", "--forge", "bye,invite-ok@2500", "--forge",
                       "stranger", "--forge-after", "700", "--forge-media", "127.0.0.1:5004"});
    EXPECT_TRUE(o.challengeForever);
    EXPECT_EQ(o.delayChallengeMs, 1500u);
    EXPECT_EQ(o.replayProvisionalMs, 300u);
    ASSERT_EQ(o.forgeries.size(), 3u);
    EXPECT_EQ(o.forgeries[0].kind, ForgeKind::Bye);
    EXPECT_FALSE(o.forgeries[0].afterMs);
    EXPECT_EQ(o.forgeries[1].kind, ForgeKind::InviteOk);
    EXPECT_EQ(o.forgeries[1].afterMs, 2500u);
    EXPECT_EQ(o.forgeries[2].kind, ForgeKind::Stranger);
    EXPECT_EQ(o.forgeAfterMs, 700u);
    EXPECT_EQ(formatEndpoint(*o.forgeMedia), "127.0.0.1:5004");

    const std::vector<std::vector<std::string>> bad = {
        {"--forge", "hangup"},        {"--forge", "bye,"},
        {"--forge", "bye@"},          {"--forge", "bye@-1"},
        {"--forge", "bye@600001"},    {"--delay-challenge", "soon"},
        {"--replay-provisional", ""}, {"--forge-media", "127.0.0.1"},
        {"--challenge-forever=1"},    {"--forge-after", "600001"}};
    for (const auto& args : bad) {
        OperatorOptions out;
        std::string error;
        EXPECT_FALSE(parseOperatorOptions(args, out, error)) << args[0] << " " << args.back();
        EXPECT_FALSE(error.empty());
    }
}

// The challenge leaves the switch only after the delay, and also when the phone has cancelled
// the call in between (its CANCEL finds no call and gets 481).
TEST(HostileSwitch, LateChallengeGoesOutAfterItsDelayEvenForACancelledCall) {
    OnePhone p({"--invite-challenge", "407", "--delay-challenge", "1500"});
    p.a.dial("600");
    EXPECT_TRUE(p.a.received().empty());
    p.a.cancel();
    EXPECT_TRUE(startsWith(p.a.receivedOne(), "SIP/2.0 481 "));
    p.bench.advance(1499);
    EXPECT_TRUE(p.a.received().empty());
    p.bench.advance(1);
    const std::string challenge = p.a.receivedOne();
    EXPECT_TRUE(startsWith(challenge, "SIP/2.0 407 Proxy Authentication Required\r\n"))
        << challenge;
    EXPECT_EQ(headerIn(challenge, "Call-ID"), p.a.callId);
    EXPECT_EQ(headerIn(challenge, "CSeq"), "1 INVITE");
}

// After the 200, the caller gets the call's latest provisional answer once more, as it got it
// the first time.
TEST(HostileSwitch, ReplaysTheLastProvisionalAnswerAfterTheAnswer) {
    struct Case {
        std::vector<std::string> args;
        const char* replayed;
    };
    for (const Case& c : {Case{{"--early-media", "183"}, "SIP/2.0 183 "},
                          Case{{"--early-media", "both"}, "SIP/2.0 183 "},
                          Case{{"--early-media", "180"}, "SIP/2.0 180 "}}) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--replay-provisional", "300"});
        OnePhone p(args);
        p.a.dial("600");
        const auto answers = p.a.received();
        ASSERT_GE(answers.size(), 2u);
        ASSERT_TRUE(startsWith(answers.back(), "SIP/2.0 200 OK")) << answers.back();
        const std::string provisional = answers[answers.size() - 2];
        ASSERT_TRUE(startsWith(provisional, c.replayed)) << provisional;
        p.a.acknowledge(answers.back());
        p.bench.advance(299);
        EXPECT_TRUE(p.a.received().empty());
        p.bench.advance(1);
        EXPECT_EQ(p.a.receivedOne(), provisional);
        p.bench.advance(5000);
        EXPECT_TRUE(p.a.received().empty());
    }
}

TEST(HostileSwitch, ReplaysThePhoneCalleesSessionProgress) {
    TwoPhones p({"--replay-provisional", "300"});
    p.ring();
    p.b.answer();
    const std::string ok = p.a.receivedOne();
    p.a.acknowledge(ok);
    p.b.receivedOne();
    p.bench.advance(300);
    const std::string replayed = p.a.receivedOne();
    EXPECT_TRUE(startsWith(replayed, "SIP/2.0 183 ")) << replayed;
    EXPECT_EQ(headerIn(replayed, "Call-ID"), p.a.callId);
    EXPECT_TRUE(p.b.received().empty());
}

struct ForgeCase {
    std::string name;
    std::string kind;
    std::string startLine;  // how the forged datagram starts
    std::string cseq;       // its CSeq, with the call's INVITE CSeq 1
};

class ForgedIntoACall : public ::testing::TestWithParam<ForgeCase> {};

// Each forged datagram reaches the calling phone from its switch socket once the delay after
// the answer has passed, reads as a whole SIP message, and names a dialog of its own.
TEST_P(ForgedIntoACall, ArrivesAfterTheDelayInADialogOfItsOwn) {
    const ForgeCase& c = GetParam();
    OnePhone p({"--forge", c.kind + "@400", "--forge-media", "127.0.0.9:7078"});
    p.a.dial("600");
    const std::string ok = p.a.receivedOne();
    p.a.acknowledge(ok);
    p.bench.advance(399);
    EXPECT_TRUE(p.a.received().empty());
    p.bench.advance(1);
    const std::string forged = p.a.receivedOne();  // from the switch socket, as checked there
    EXPECT_TRUE(startsWith(forged, c.startLine)) << forged;
    auto parsed = parseSipDatagram(forged);
    ASSERT_TRUE(parsed) << forged;
    EXPECT_TRUE(parsed->trailing.empty());
    EXPECT_EQ(headerIn(forged, "Content-Length"), std::to_string(parsed->body.size()));
    EXPECT_EQ(headerIn(forged, "CSeq"), c.cseq);
    const std::string callId = headerIn(forged, "Call-ID");
    EXPECT_FALSE(callId.empty());
    EXPECT_NE(callId, p.a.callId);
    for (const char* header : {"From", "To"}) {
        const std::string tag = tagOf(headerIn(forged, header));
        EXPECT_NE(tag, p.a.localTag) << header;
        EXPECT_NE(tag, tagOf(headerIn(ok, "To"))) << header;
    }
    if (c.kind == "invite-ok") {
        EXPECT_NE(forged.find("\r\nc=IN IP4 127.0.0.9\r\n"), std::string::npos) << forged;
        EXPECT_NE(forged.find("\r\nm=audio 7078 "), std::string::npos) << forged;
        EXPECT_EQ(headerIn(forged, "Via"), headerIn(ok, "Via"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ForgedIntoACall,
    ::testing::Values(
        ForgeCase{"Bye", "bye", "BYE sip:1001@127.0.0.1:1041 SIP/2.0\r\n", "2 BYE"},
        ForgeCase{"Cancel", "cancel", "CANCEL sip:1001@127.0.0.1:1041 SIP/2.0\r\n", "1 CANCEL"},
        ForgeCase{"OkForBye", "bye-ok", "SIP/2.0 200 OK\r\n", "2 BYE"},
        ForgeCase{"TransferAccepted", "refer-accepted", "SIP/2.0 202 Accepted\r\n", "2 REFER"},
        ForgeCase{"OkForInvite", "invite-ok", "SIP/2.0 200 OK\r\n", "1 INVITE"},
        ForgeCase{"ForbiddenRegister", "register-forbidden", "SIP/2.0 403 Forbidden\r\n",
                  "0 REGISTER"},
        ForgeCase{"Stranger", "stranger", "INVITE sip:1001@127.0.0.1:1041 SIP/2.0\r\n",
                  "1 INVITE"}),
    CaseName());

// The stranger's dialog runs as a caller's would: the phone's refusal is acknowledged, and the
// stranger's BYE carries the tag the phone gave.
TEST(HostileSwitch, StrangerAcknowledgesThePhonesAnswerAndSaysByeInItsDialog) {
    OnePhone p({"--forge", "stranger"});
    p.a.dial("600");
    p.a.acknowledge(p.a.receivedOne());
    p.bench.advance(1000);
    const std::string invite = p.a.receivedOne();
    ASSERT_TRUE(startsWith(invite, "INVITE ")) << invite;
    EXPECT_EQ(uriUser(headerIn(invite, "From")), kStrangerNumber);
    const std::string busy = buildBusyHere(invite, "");
    p.a.send(busy);
    const std::string ack = p.a.receivedOne();
    EXPECT_TRUE(startsWith(ack, "ACK sip:1001@127.0.0.1:1041 SIP/2.0\r\n")) << ack;
    EXPECT_EQ(headerIn(ack, "To"), headerIn(busy, "To"));
    EXPECT_EQ(headerIn(ack, "CSeq"), "1 ACK");
    p.bench.advance(CallRouter::kStrangerByeMs);
    const std::string bye = p.a.receivedOne();
    EXPECT_TRUE(startsWith(bye, "BYE sip:1001@127.0.0.1:1041 SIP/2.0\r\n")) << bye;
    EXPECT_EQ(headerIn(bye, "Call-ID"), headerIn(invite, "Call-ID"));
    EXPECT_EQ(headerIn(bye, "From"), headerIn(invite, "From"));
    EXPECT_EQ(headerIn(bye, "To"), headerIn(busy, "To"));
    EXPECT_EQ(headerIn(bye, "CSeq"), "2 BYE");
    // The phone's 481 to it ends here; the real call is untouched.
    p.a.send(
        buildSipAnswer(*parseSipDatagram(bye), 481, "Call/Transaction Does Not Exist", {}, ""));
    EXPECT_TRUE(p.a.received().empty());
    EXPECT_NE(p.bench.router.find(p.a.callId), nullptr);
    EXPECT_EQ(p.bench.router.find(p.a.callId)->phase, CallPhase::Answered);
}

}  // namespace
}  // namespace talvo::sim
