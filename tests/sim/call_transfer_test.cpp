// Transfer: the called phone hands its caller over to a third number with REFER.
#include <gtest/gtest.h>

#include "media/sdp.h"
#include "sip/sip_refer.h"
#include "tests/sim/call_bench.h"

namespace talvo::sim {
namespace {

using test::FakePhone;
using test::headerIn;
using test::startsWith;

const std::vector<std::string> kThreeAccounts = {"--account", "1001:1234", "--account",
                                                 "1002:1234", "--account", "1003:1234"};

// 1001 calls 1002, who answers; 1003 is registered too.
struct TransferBench : test::TwoPhones {
    // 1003 registers first so that it is a reachable number before any REFER names it; connect()
    // then sets up the 1001-to-1002 call that every test here transfers or refuses to transfer.
    TransferBench() : TwoPhones(kThreeAccounts) {
        c.registerAtSwitch();
        connect();
    }
    // REFER as the phone sends it (only the phone that received the call does).
    std::string refer(const std::string& target) {
        // The REFER is built from b's side of the existing dialog: b's remoteNumber and callId tie
        // it to that call, and the branch, tag and CSeq 2 are fixed values.
        ReferParams params;
        params.remoteNumber = b.remoteNumber;
        params.branch = "z9hG4bK21123";
        params.registerTag = "112123";
        params.callId = b.callId;
        params.referCSeq = 2;
        params.transferTarget = target;
        const std::string text = buildRefer(b.identity, params);
        b.send(text);
        // Returns the one reply the switch sends back to b, for example 202 Accepted, 404 Not
        // Found or 403 Forbidden, as the tests below expect.
        return b.receivedOne();
    }
    // The REFER accepted and 1002 gone: the INVITE the switch placed to 1003.
    std::string handOver(const std::string& target = "1003") {
        EXPECT_TRUE(startsWith(refer(target), "SIP/2.0 202 Accepted\r\n"));
        // The transferring phone leaves the call right after the 202, and its BYE must be answered
        // with 200 like any other.
        b.bye();
        EXPECT_TRUE(startsWith(b.receivedOne(), "SIP/2.0 200 OK\r\n"));
        if (target != "1003") return "";  // a test number answers at once
        // 1001 must hear nothing yet; it learns of the new peer only once the target answers, as
        // the first test traces.
        EXPECT_TRUE(a.received().empty());
        return c.receivedOne();
    }

    // Being a member, c is built after the TwoPhones base whose bench it uses, and before the
    // constructor body calls c.registerAtSwitch().
    FakePhone c{bench, "1003", 1043};
};

TEST(CallTransfer, TargetGetsACallFromTheTransferredPartyWithItsDescription) {
    TransferBench t;
    // The INVITE placed to 1003 must name 1001 as the caller, open a Call-ID of its own, and carry
    // 1001's session description unchanged.
    const std::string invite = t.handOver();
    ASSERT_TRUE(startsWith(invite, "INVITE sip:1003@127.0.0.1:75 SIP/2.0\r\n")) << invite;
    t.c.takeInvite(invite);
    EXPECT_EQ(t.c.remoteNumber, "1001");
    EXPECT_NE(t.c.callId, t.a.callId);
    // Everything from the description's "v=0" line to the end must equal a's body byte for byte.
    EXPECT_EQ(invite.substr(invite.find("v=0")), t.a.sessionBody());

    t.c.progress();  // stays at the switch
    // Progress from 1003 must not be passed on to 1001.
    EXPECT_TRUE(t.a.received().empty());
    t.c.answer();
    const std::string ack = t.c.receivedOne();
    EXPECT_TRUE(startsWith(ack, "ACK sip:1003@127.0.0.1:75 SIP/2.0\r\n")) << ack;
    // The switch ACKs the target's 200 with CSeq 1, matching the INVITE it placed.
    EXPECT_EQ(headerIn(ack, "CSeq"), "1 ACK");
    // 1001 learns the new media destination from a 200 to its own INVITE.
    const std::string ok = t.a.receivedOne();
    EXPECT_TRUE(startsWith(ok, "SIP/2.0 200 OK\r\n")) << ok;
    EXPECT_EQ(headerIn(ok, "Call-ID"), t.a.callId);
    EXPECT_EQ(headerIn(ok, "CSeq"), "1 INVITE");
    PeerSession media = readPeerSession(ok);
    // a's media now goes straight to c's media port, so no relay sits between the two phones.
    EXPECT_EQ(media.remoteMediaPort, t.c.mediaPort);
    t.a.acknowledge(ok);
    // Once a acknowledges, nothing may be left queued on the bench.
    EXPECT_TRUE(t.bench.outbox.empty());
}

// One row of the parameterised test: targetAnswers decides whether 1003 answers before the ending,
// who picks the branch, and otherGets is the start of the request the remaining phone must then
// receive.
struct EndingCase {
    std::string name;
    bool targetAnswers;
    // Who ends, and what the other one then gets.
    enum { TargetHangsUp, PartyHangsUp, TargetRefuses } who;
    std::string otherGets;
};

class TransferEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(TransferEnding, EitherSideEndingEndsTheOther) {
    const EndingCase& e = GetParam();
    TransferBench t;
    // Every case starts the same way: 1003 takes the placed INVITE and sends progress.
    t.c.takeInvite(t.handOver());
    t.c.progress();
    if (e.targetAnswers) {
        // This mirrors the first test: c gets its ACK, and a gets the 200 and acknowledges it.
        t.c.answer();
        t.c.receivedOne();
        t.a.acknowledge(t.a.receivedOne());
    }
    switch (e.who) {
        case EndingCase::TargetHangsUp: {
            t.c.bye();
            EXPECT_TRUE(startsWith(t.c.receivedOne(), "SIP/2.0 200 OK\r\n"));
            const std::string bye = t.a.receivedOne();
            EXPECT_TRUE(startsWith(bye, e.otherGets)) << bye;
            EXPECT_EQ(headerIn(bye, "Call-ID"), t.a.callId);
            // a answers the BYE with 200, which ends 1001's leg.
            t.a.ok(bye);
            t.c.bye();  // the phone's second BYE
            EXPECT_TRUE(startsWith(t.c.receivedOne(), "SIP/2.0 200 OK\r\n"));
            break;
        }
        case EndingCase::PartyHangsUp: {
            t.a.bye();
            EXPECT_TRUE(startsWith(t.a.receivedOne(), "SIP/2.0 200 OK\r\n"));
            t.a.bye();  // the phone's second BYE
            EXPECT_TRUE(startsWith(t.a.receivedOne(), "SIP/2.0 200 OK\r\n"));
            const std::string request = t.c.receivedOne();
            EXPECT_TRUE(startsWith(request, e.otherGets)) << request;
            EXPECT_EQ(headerIn(request, "Call-ID"), t.c.callId);
            t.c.ok(request);
            // If the target never answered, the CANCEL leaves its INVITE still open; c must give
            // it a final response, and the switch must ACK that.
            if (!e.targetAnswers) {
                t.c.terminated(request);
                EXPECT_TRUE(startsWith(t.c.receivedOne(), "ACK "));
            }
            break;
        }
        case EndingCase::TargetRefuses: {
            // A ringing target that refuses makes the switch ACK the refusal and end 1001's call
            // with a BYE.
            t.c.reject();
            EXPECT_TRUE(startsWith(t.c.receivedOne(), "ACK "));
            EXPECT_TRUE(startsWith(t.a.receivedOne(), e.otherGets));
            break;
        }
    }
    EXPECT_TRUE(t.bench.outbox.empty());
    // find() is dereferenced directly, so both call records must still exist, only in the Ended
    // phase.
    EXPECT_EQ(t.bench.router.find(t.a.callId)->phase, CallPhase::Ended);
    EXPECT_EQ(t.bench.router.find(t.c.callId)->phase, CallPhase::Ended);
}

// The only difference between the two PartyHangsUp rows is whether 1003 answered, which turns the
// request it gets from a BYE into a CANCEL.
INSTANTIATE_TEST_SUITE_P(
    Endings, TransferEnding,
    ::testing::Values(EndingCase{"TargetHangsUp", true, EndingCase::TargetHangsUp, "BYE sip:1001@"},
                      EndingCase{"PartyHangsUp", true, EndingCase::PartyHangsUp, "BYE sip:1003@"},
                      EndingCase{"PartyHangsUpWhileTargetRings", false, EndingCase::PartyHangsUp,
                                 "CANCEL sip:1003@"},
                      EndingCase{"TargetRefuses", false, EndingCase::TargetRefuses,
                                 "BYE sip:1001@"}),
    test::CaseName());

TEST(CallTransfer, ReferThatCannotBeCarriedOutIsRefusedAndTheCallGoesOn) {
    struct Case {
        std::string target;
        std::string statusLine;
    };
    for (const Case& c :
         {Case{"1004", "SIP/2.0 404 Not Found\r\n"}, Case{"1001", "SIP/2.0 404 Not Found\r\n"}}) {
        SCOPED_TRACE(c.target);
        TransferBench t;
        EXPECT_TRUE(startsWith(t.refer(c.target), c.statusLine));
        // The call goes on as before.
        const std::string bye = t.b.bye();
        // After a refused REFER, b's BYE must reach a exactly as b sent it, just as in an
        // untransferred call.
        EXPECT_EQ(t.a.receivedOne(), bye);
    }
    // Not before the call is connected.
    test::TwoPhones p(kThreeAccounts);
    p.a.dial("1002");
    p.b.takeInvite(p.b.receivedOne());
    // Only the fields that identify the call are set here; branch, tag and CSeq keep their
    // defaults.
    ReferParams params;
    params.remoteNumber = "1001";
    params.callId = p.b.callId;
    params.transferTarget = "1003";
    p.b.send(buildRefer(p.b.identity, params));
    EXPECT_TRUE(startsWith(p.b.receivedOne(), "SIP/2.0 403 Forbidden\r\n"));
}

TEST(CallTransfer, TransferToATestNumberConnectsThePartyToIt) {
    TransferBench t;
    // For test number 600 no third phone exists; handOver returns as soon as b's BYE is answered.
    t.handOver("600");
    const std::string ok = t.a.receivedOne();
    ASSERT_TRUE(startsWith(ok, "SIP/2.0 200 OK\r\n")) << ok;
    PeerSession media = readPeerSession(ok);
    EXPECT_EQ(media.remoteMediaAddress, "127.0.0.1");
    EXPECT_EQ(media.remoteMediaPort, 40000u);
    // Connecting to the test number opens exactly one media session on the bench, and a's BYE
    // closes it again.
    EXPECT_EQ(t.bench.media.openCount(), 1u);
    t.a.acknowledge(ok);
    t.a.bye();
    EXPECT_TRUE(startsWith(t.a.receivedOne(), "SIP/2.0 200 OK\r\n"));
    EXPECT_EQ(t.bench.media.openCount(), 0u);
    EXPECT_TRUE(t.bench.outbox.empty());
}

}  // namespace
}  // namespace talvo::sim
