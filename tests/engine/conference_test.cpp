// The conference as the switch sees it: the first call held, a second call with a media port of
// its own, the first taken back when the second answers; and what happens when either ends.
#include <gtest/gtest.h>

#include <string>

#include "media/sdp.h"
#include "tests/support/engine_harness.h"
#include "tests/support/sip_texts.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;
using test::answerTo;
using test::Datagram;
using test::headerValue;
using test::kPeerSdp;
using test::withBody;

// Each test starts registered, and most build on one connected call to 1002.
class ConferenceTest : public ::testing::Test {
  protected:
    test::EngineHarness h;
    void SetUp() override { ASSERT_TRUE(h.startRegistered()); }

    // The next INVITE, answered 200 with the far end's session.
    Datagram answeredInvite() {
        auto invite = h.sipSwitch.receiveStarting("INVITE ");
        EXPECT_TRUE(invite);
        // Without an INVITE the failure is recorded and an empty Datagram is returned, so no reply
        // is sent.
        if (!invite) return {};
        h.sipSwitch.send(invite->from, withBody(answerTo(*invite, "200 OK"), kPeerSdp));
        // Each answered INVITE must be followed by the phone's ACK.
        EXPECT_TRUE(h.sipSwitch.receiveStarting("ACK "));
        return *invite;
    }
    // A call to 1002, connected; returns its INVITE.
    Datagram firstCall() {
        // Returns the INVITE so tests can compare Call-IDs and media ports with the second call.
        EXPECT_EQ(h.engine->dial("1002"), DialResult::Sent);
        Datagram invite = answeredInvite();
        EXPECT_TRUE(h.screen.waitFor("status: Connected"));
        return invite;
    }
};

TEST_F(ConferenceTest, FirstCallWaitsOnHoldAndIsTakenBackWhenTheSecondAnswers) {
    Datagram first = firstCall();
    // Starting a conference first sends a hold re-INVITE on the first call's Call-ID. That comes
    // before the INVITE to 1003, and the receive order here depends on it.
    ASSERT_EQ(h.engine->conference("1003"), ConferenceResult::Calling);
    auto hold = h.sipSwitch.receiveStarting("INVITE ");
    ASSERT_TRUE(hold);
    EXPECT_EQ(headerValue(hold->text(), "Call-ID: "), headerValue(first.text(), "Call-ID: "));
    EXPECT_NE(hold->text().find("c=IN IP4 0.0.0.0\r\n"), std::string::npos);
    h.sipSwitch.send(hold->from, withBody(answerTo(*hold, "200 OK"), kPeerSdp));

    // The second call: a dialog of its own, and media on a port of its own.
    auto second = h.sipSwitch.receiveStarting("INVITE sip:1003@");
    ASSERT_TRUE(second);
    EXPECT_NE(headerValue(second->text(), "Call-ID: "), headerValue(first.text(), "Call-ID: "));
    // readPeerSession reads the media port each INVITE offers; the two calls must offer different
    // ones.
    EXPECT_NE(readPeerSession(second->text()).remoteMediaPort,
              readPeerSession(first.text()).remoteMediaPort);
    h.sipSwitch.send(second->from, withBody(answerTo(*second, "200 OK"), kPeerSdp));

    // The first call is taken back, and the display names both parties.
    auto resume = h.sipSwitch.receiveStarting("INVITE ");
    ASSERT_TRUE(resume);
    EXPECT_EQ(headerValue(resume->text(), "Call-ID: "), headerValue(first.text(), "Call-ID: "));
    EXPECT_EQ(resume->text().find("0.0.0.0"), std::string::npos);
    h.sipSwitch.send(resume->from, withBody(answerTo(*resume, "200 OK"), kPeerSdp));
    EXPECT_TRUE(h.screen.waitFor("status: Conference 1002 + 1003"));
    // The snapshot lists both calls, and the first is no longer held.
    EngineSnapshot now = h.engine->snapshot();
    EXPECT_TRUE(now.conference);
    ASSERT_EQ(now.calls.size(), 2u);
    EXPECT_FALSE(now.calls[0].held);
    // With two calls up, a third party is refused as Full.
    EXPECT_EQ(h.engine->conference("1004"), ConferenceResult::Full);

    // Hanging up ends both: a BYE for each.
    h.engine->hangUp();
    // One hang-up yields four BYEs. The first and third carry different Call-IDs, so both dialogs
    // are ended.
    auto bye1 = h.sipSwitch.receiveStarting("BYE ");
    auto bye2 = h.sipSwitch.receiveStarting("BYE ");
    auto bye3 = h.sipSwitch.receiveStarting("BYE ");
    auto bye4 = h.sipSwitch.receiveStarting("BYE ");
    ASSERT_TRUE(bye1 && bye2 && bye3 && bye4);
    EXPECT_NE(headerValue(bye1->text(), "Call-ID: "), headerValue(bye3->text(), "Call-ID: "));
    // No call remains after the BYEs.
    EXPECT_TRUE(h.engine->snapshot().calls.empty());
}

TEST_F(ConferenceTest, FirstCallEndingWhileTheSecondRingsLeavesACallOfTwo) {
    Datagram first = firstCall();
    ASSERT_EQ(h.engine->conference("1003"), ConferenceResult::Calling);
    auto hold = h.sipSwitch.receiveStarting("INVITE ");
    ASSERT_TRUE(hold);
    auto second = h.sipSwitch.receiveStarting("INVITE sip:1003@");
    ASSERT_TRUE(second);
    // 1002 hangs up while 1003 rings.
    std::string firstFrom = headerValue(first.text(), "From: ");
    // This BYE comes from 1002's side of the first dialog: From carries the tag as1 given in the
    // 200, and To is the phone's own From.
    h.sipSwitch.send(first.from,
                     "BYE sip:1001@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060\r\n"
                     "From: <sip:1002@127.0.0.1>;tag=as1\r\nTo: " +
                         firstFrom + "\r\nCall-ID: " + headerValue(first.text(), "Call-ID: ") +
                         "\r\nCSeq: 9 BYE\r\nContent-Length: 0\r\n\r\n");
    // The phone answers the far end's BYE with 200.
    ASSERT_TRUE(h.sipSwitch.receiveStarting("SIP/2.0 200 "));
    h.sipSwitch.send(second->from, withBody(answerTo(*second, "200 OK"), kPeerSdp));
    EXPECT_TRUE(h.sipSwitch.receiveStarting("ACK "));
    // Connected shows a second time, now for 1003; the first time was for 1002.
    EXPECT_TRUE(h.screen.waitForTimes("status: Connected", 2));
    EngineSnapshot now = h.engine->snapshot();
    // With one party gone there is no conference, only a plain call with 1003.
    EXPECT_FALSE(now.conference);
    ASSERT_EQ(now.calls.size(), 1u);
    EXPECT_EQ(now.calls[0].number, "1003");
    // No conference status is shown for the single remaining call.
    EXPECT_FALSE(h.screen.has("status: Conference 1003"));
}

TEST_F(ConferenceTest, DroppingTheRingingPartyGivesTheFirstCallBack) {
    Datagram first = firstCall();
    ASSERT_EQ(h.engine->conference("1003"), ConferenceResult::Calling);
    ASSERT_TRUE(h.sipSwitch.receiveStarting("INVITE "));  // the hold
    ASSERT_TRUE(h.sipSwitch.receiveStarting("INVITE sip:1003@"));
    EngineSnapshot now = h.engine->snapshot();
    ASSERT_EQ(now.calls.size(), 2u);
    // Hanging up the second call by its id while it still rings cancels it.
    h.engine->hangUp(now.calls[1].id);
    EXPECT_TRUE(h.sipSwitch.receiveStarting("CANCEL "));
    // The first call is taken off hold once the second is dropped.
    auto resume = h.sipSwitch.receiveStarting("INVITE ");
    ASSERT_TRUE(resume) << "the first call is taken back from hold";
    EXPECT_EQ(headerValue(resume->text(), "Call-ID: "), headerValue(first.text(), "Call-ID: "));
    // Only the first call is left.
    EXPECT_EQ(h.engine->snapshot().calls.size(), 1u);
}

}  // namespace
}  // namespace talvo
