// Call control against a switch played by the test: the texts the phone sends, the states and
// status texts it goes through, and the call-log records it leaves.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "records/call_log_store.h"
#include "tests/support/engine_harness.h"
#include "tests/support/sip_texts.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;
using test::Datagram;
using test::headerValue;

using test::answerTo;
using test::incomingInvite;
using test::kPeerSdp;
using test::withBody;

// Reads the rows of one call-log kind back from the engine's store, so tests check what was
// written and not only the screen.
std::vector<CallLogRow> rows(test::EngineHarness& h, CallLogKind kind) {
    return h.engine->callLog().loadList(kind);
}

// Each test starts with the phone registered with the test's switch; the ASSERT in SetUp stops the
// test if registration fails.
class CallControlTest : public ::testing::Test {
  protected:
    test::EngineHarness h;
    void SetUp() override { ASSERT_TRUE(h.startRegistered()); }

    // Dials, expects Sent, and returns the INVITE the switch receives. If none arrives, the
    // failure is recorded and an empty Datagram is returned so the caller can go on.
    Datagram dial(const std::string& number) {
        EXPECT_EQ(h.engine->dial(number), DialResult::Sent);
        auto invite = h.sipSwitch.receiveStarting("INVITE ");
        EXPECT_TRUE(invite);
        return invite.value_or(Datagram{});
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(h.sipSwitch.port()); }
};

TEST_F(CallControlTest, OutgoingCallConnectsThroughStrictRouteAndEndsWithTwoByes) {
    Datagram invite = dial("1002");
    std::string text = invite.text();
    // The request-URI is the dialled number at the switch's host and port.
    EXPECT_TRUE(text.starts_with("INVITE sip:1002@" + host() + " SIP/2.0\r\n"));
    // The first request of a call takes CSeq 1.
    EXPECT_EQ(headerValue(text, "CSeq: "), "1 INVITE");
    EXPECT_NE(text.find("User-Agent: OrvaPCDialer-2.12\r\n"), std::string::npos);
    // The SDP offer is the last part of the INVITE and ends with the sendrecv attribute.
    EXPECT_TRUE(text.ends_with("a=sendrecv\r\n"));
    EXPECT_TRUE(h.screen.has("status: Calling...1002"));

    // Replies go back to the address the INVITE came from.
    h.sipSwitch.send(invite.from, answerTo(invite, "180 Ringing", "Content-Length: 0\r\n\r\n"));
    EXPECT_TRUE(h.screen.waitFor("status: Call Progressing"));

    // Rate and TalkTime ride on a line of their own after Contact, and the screen reads them from
    // there.
    std::string ok = answerTo(invite, "200 OK",
                              "Record-Route: <sip:10.0.0.1;lr>\r\n"
                              "Record-Route: <sip:10.0.0.2>\r\n"
                              "Contact: <sip:1002@127.0.0.1:5062>\r\nRate=0.02 TalkTime=125\r\n");
    h.sipSwitch.send(invite.from, withBody(ok, kPeerSdp));
    auto ack = h.sipSwitch.receiveStarting("ACK ");
    ASSERT_TRUE(ack);
    // The bottom Record-Route is a strict router: it becomes the request-URI.
    EXPECT_TRUE(ack->text().starts_with("ACK sip:10.0.0.2 SIP/2.0\r\n")) << ack->text();
    // The strict router leaves the set; the rest keeps its leading blank.
    EXPECT_EQ(headerValue(ack->text(), "Route: "), " <sip:10.0.0.1;lr>, <sip:1002@127.0.0.1:5062>");
    // The ACK keeps the INVITE's CSeq number.
    EXPECT_EQ(headerValue(ack->text(), "CSeq: "), "1 ACK");
    EXPECT_TRUE(h.screen.waitFor("status: Connected"));
    EXPECT_TRUE(h.screen.has("rate: 0.02"));
    // TalkTime=125 shows as 2:5 m, matching 125 = 2×60 + 5 with the seconds unpadded.
    EXPECT_TRUE(h.screen.has("talktime: 2:5 m"));
    // Waits up to six seconds for the call timer to reach one second.
    EXPECT_TRUE(h.screen.waitFor("duration: 0:01 ", 6s));
    // The call log counts from the moment it notes the connection, a little after the timer
    // starts: a moment more, so that it too has a whole second to write.
    std::this_thread::sleep_for(100ms);

    h.engine->hangUp();
    auto bye1 = h.sipSwitch.receiveStarting("BYE ");
    // A single hang-up is expected to produce two BYE datagrams.
    auto bye2 = h.sipSwitch.receiveStarting("BYE ");
    ASSERT_TRUE(bye1 && bye2);
    // The BYE takes the next CSeq after the INVITE's 1.
    EXPECT_EQ(headerValue(bye1->text(), "CSeq: "), "2 BYE");
    EXPECT_TRUE(h.screen.has("status: Call Disconnected"));
    // The rate line is reset once the call ends.
    EXPECT_TRUE(h.screen.has("rate: -- --"));
    auto dialed = rows(h, CallLogKind::Dialed);
    ASSERT_EQ(dialed.size(), 1u);
    EXPECT_EQ(dialed[0].nameOrNumber, "1002");
    // The logged duration is above zero because the call lasted over a second.
    EXPECT_NE(dialed[0].duration, "0:00 ");
}

// A 407 is acknowledged within its transaction, and then the INVITE is sent again with
// credentials.
TEST_F(CallControlTest, ChallengedInviteIsAcknowledgedAndRetriedWithCredentials) {
    Datagram invite = dial("1002");
    h.sipSwitch.send(invite.from,
                     answerTo(invite, "407 Proxy Authentication Required",
                              "Proxy-Authenticate: Digest realm=\"talvo\", nonce=\"abc\"\r\n"
                              "Content-Length: 0\r\n\r\n"));
    auto ack = h.sipSwitch.receiveStarting("ACK ");
    ASSERT_TRUE(ack);
    // The ACK for the failure reply keeps the INVITE's CSeq and carries the To tag the 407 added.
    EXPECT_EQ(headerValue(ack->text(), "CSeq: "), "1 ACK");
    EXPECT_TRUE(headerValue(ack->text(), "To: ").ends_with(";tag=as1"));
    auto retry = h.sipSwitch.receiveStarting("INVITE ");
    ASSERT_TRUE(retry);
    // The retry is a new request: its CSeq rises to 2, while From, tag included, stays the same.
    EXPECT_EQ(headerValue(retry->text(), "CSeq: "), "2 INVITE");
    EXPECT_EQ(headerValue(retry->text(), "From: "), headerValue(invite.text(), "From: "));
    std::string auth = headerValue(retry->text(), "Proxy-Authorization: ");
    // The digest echoes realm and nonce from the challenge, names the account 1001 and uses the
    // retried request-URI. Only the start is checked, because the response value depends on the
    // rest.
    EXPECT_TRUE(auth.starts_with(
        "Digest username=\"1001\", realm=\"talvo\", nonce=\"abc\", uri=\"sip:1002@" + host() +
        "\", response=\""))
        << auth;
}

// Neither call connects, yet both are logged as dialled, newest first.
TEST_F(CallControlTest, FailureAndCancelEndCallsAsDialledWithZeroTalkTime) {
    Datagram invite = dial("1002");
    h.sipSwitch.send(invite.from, answerTo(invite, "486 Busy Here", "Content-Length: 0\r\n\r\n"));
    EXPECT_TRUE(h.screen.waitFor("status: Call Disconnected"));
    // A 486 is acknowledged like any other final failure.
    EXPECT_TRUE(h.sipSwitch.receiveStarting("ACK "));

    Datagram second = dial("1003");
    // Hanging up before any answer sends CANCEL rather than BYE, twice, and shows a waiting
    // status.
    h.engine->hangUp();
    auto cancel1 = h.sipSwitch.receiveStarting("CANCEL ");
    auto cancel2 = h.sipSwitch.receiveStarting("CANCEL ");
    ASSERT_TRUE(cancel1 && cancel2);
    EXPECT_EQ(headerValue(cancel1->text(), "CSeq: "), "2 CANCEL");
    EXPECT_TRUE(h.screen.has("status: Disconnecting...Please wait"));

    auto dialed = rows(h, CallLogKind::Dialed);
    ASSERT_EQ(dialed.size(), 2u);
    EXPECT_EQ(dialed[0].nameOrNumber, "1003");
    // A call that never connected logs a zero duration.
    EXPECT_EQ(dialed[0].duration, "0:00 ");
    EXPECT_EQ(dialed[1].nameOrNumber, "1002");
}

TEST_F(CallControlTest, DialWhileBusyIsRefused) {
    dial("1002");
    // The first call is still unanswered, so a second dial is refused without sending anything.
    EXPECT_EQ(h.engine->dial("1003"), DialResult::Busy);
    EXPECT_TRUE(h.screen.has("status: Dialer Busy...Please try later"));
    // An empty number is reported as such even while a call is in progress, so that check comes
    // before the busy check.
    EXPECT_EQ(h.engine->dial(""), DialResult::EmptyNumber);
}

TEST_F(CallControlTest, IncomingCallIsOfferedOnceAnsweredAndEndedByTheCaller) {
    h.sipSwitch.send(h.phoneSip, incomingInvite("call-a"));
    // A new incoming INVITE is answered with 183, and the phone adds its own tag to the To header.
    auto progress = h.sipSwitch.receiveStarting("SIP/2.0 183 Session Progress\r\n");
    ASSERT_TRUE(progress);
    std::string to = headerValue(progress->text(), "To: ");
    EXPECT_TRUE(to.starts_with("<sip:1001@127.0.0.1>;tag=999")) << to;
    EXPECT_TRUE(h.screen.waitFor("incoming: 1002"));
    EXPECT_TRUE(h.screen.has("status: Incoming Call 1002"));

    // The same INVITE again gets the same 183 and no second offer; another call gets 486.
    h.sipSwitch.send(h.phoneSip, incomingInvite("call-a"));
    // A repeated INVITE with the same Call-ID gets a 183 whose To header, tag included, is
    // identical.
    auto again = h.sipSwitch.receiveStarting("SIP/2.0 183");
    ASSERT_TRUE(again);
    EXPECT_EQ(headerValue(again->text(), "To: "), to);
    h.sipSwitch.send(h.phoneSip, incomingInvite("call-b"));
    // A second Call-ID arriving while one call is offered is turned away with 486.
    EXPECT_TRUE(h.sipSwitch.receiveStarting("SIP/2.0 486 Busy Here\r\n"));
    int offers = 0;
    // Each screen line equal to the offer counts once, so the duplicate INVITE must not have
    // offered the call again.
    for (const auto& line : h.screen.lines()) offers += line == "incoming: 1002";
    EXPECT_EQ(offers, 1);

    // Answering sends a 200 that carries the phone's SDP.
    EXPECT_TRUE(h.engine->answer());
    auto ok = h.sipSwitch.receiveStarting("SIP/2.0 200 OK\r\n");
    ASSERT_TRUE(ok);
    EXPECT_EQ(headerValue(ok->text(), "Content-Type: "), "application/sdp");
    EXPECT_TRUE(h.screen.waitFor("status: Connected"));

    h.sipSwitch.send(h.phoneSip,
                     "BYE sip:1001@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060\r\n"
                     "From: <sip:1002@127.0.0.1>;tag=bob1\r\nTo: <sip:1001@127.0.0.1>\r\n"
                     "Call-ID: call-a\r\nCSeq: 102 BYE\r\n\r\n");
    auto byeOk = h.sipSwitch.receiveStarting("SIP/2.0 200 OK\r\n");
    ASSERT_TRUE(byeOk);
    // The 200 to the caller's BYE echoes that BYE's CSeq.
    EXPECT_EQ(headerValue(byeOk->text(), "CSeq: "), "102 BYE");
    EXPECT_TRUE(h.screen.waitFor("status: Call Disconnected"));
    // An answered incoming call is logged as received.
    ASSERT_EQ(rows(h, CallLogKind::Received).size(), 1u);
}

TEST_F(CallControlTest, UnansweredIncomingCallsAreMissed) {
    // Rejected by the user.
    h.sipSwitch.send(h.phoneSip, incomingInvite("call-a"));
    ASSERT_TRUE(h.screen.waitFor("incoming: 1002"));
    // Hanging up while the call is offered rejects it with 486 and records a missed call.
    h.engine->hangUp();
    EXPECT_TRUE(h.sipSwitch.receiveStarting("SIP/2.0 486 Busy Here\r\n"));
    EXPECT_TRUE(h.screen.has("status: Missed Call"));

    // Cancelled by the caller: 200 for the CANCEL, 487 for the INVITE.
    h.sipSwitch.send(h.phoneSip, incomingInvite("call-b", "201"));
    ASSERT_TRUE(h.sipSwitch.receiveStarting("SIP/2.0 183"));
    h.sipSwitch.send(h.phoneSip,
                     "CANCEL sip:1001@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060\r\n"
                     "From: <sip:1002@127.0.0.1>;tag=bob1\r\nTo: <sip:1001@127.0.0.1>\r\n"
                     "Call-ID: call-b\r\nCSeq: 201 CANCEL\r\n\r\n");
    EXPECT_TRUE(h.sipSwitch.receiveStarting("SIP/2.0 200 OK\r\n"));
    auto terminated = h.sipSwitch.receiveStarting("SIP/2.0 487 Request Terminated\r\n");
    ASSERT_TRUE(terminated);
    EXPECT_EQ(headerValue(terminated->text(), "CSeq: "), "201 INVITE");
    // Both the rejected call and the cancelled call are missed; neither counts as received.
    EXPECT_EQ(rows(h, CallLogKind::Missed).size(), 2u);
    EXPECT_TRUE(rows(h, CallLogKind::Received).empty());
}

TEST_F(CallControlTest, DoNotDisturbRejectsIncomingCalls) {
    // With do-not-disturb set, an incoming INVITE gets 486, and the status text ends in a blank.
    h.engine->setDoNotDisturb(true);
    h.sipSwitch.send(h.phoneSip, incomingInvite("call-a"));
    EXPECT_TRUE(h.sipSwitch.receiveStarting("SIP/2.0 486 Busy Here\r\n"));
    EXPECT_TRUE(h.screen.has("status: Call rejected by DND "));
}

TEST_F(CallControlTest, HoldAndResumeSendReInvitesWithinTheDialog) {
    Datagram invite = dial("1002");
    h.sipSwitch.send(invite.from, withBody(answerTo(invite, "200 OK"), kPeerSdp));
    ASSERT_TRUE(h.screen.waitFor("status: Connected"));

    // Holding sends a re-INVITE in the same dialog, with CSeq 2 after the INVITE's 1 and the To
    // tag from the 200.
    h.engine->toggleHold();
    auto hold = h.sipSwitch.receiveStarting("INVITE ");
    ASSERT_TRUE(hold);
    EXPECT_EQ(headerValue(hold->text(), "CSeq: "), "2 INVITE");
    EXPECT_TRUE(headerValue(hold->text(), "To: ").ends_with(";tag=as1"));
    // The hold offer puts a zero connection address in the SDP and ends with sendonly.
    EXPECT_NE(hold->text().find("c=IN IP4 0.0.0.0\r\n"), std::string::npos);
    EXPECT_TRUE(hold->text().ends_with("a=sendonly\r\n"));
    EXPECT_TRUE(h.screen.waitFor("status: Hold"));

    h.engine->toggleHold();
    auto resume = h.sipSwitch.receiveStarting("INVITE ");
    ASSERT_TRUE(resume);
    // The resume offer restores the real address, while the test expects sendonly to stay at its
    // end.
    EXPECT_EQ(resume->text().find("0.0.0.0"), std::string::npos);
    EXPECT_TRUE(resume->text().ends_with("a=sendonly\r\n"));
    EXPECT_TRUE(h.screen.waitFor("status: UnHold"));
}

TEST_F(CallControlTest, TransferOfAReceivedCallEndsItOnAccept) {
    h.sipSwitch.send(h.phoneSip, incomingInvite("call-a"));
    ASSERT_TRUE(h.screen.waitFor("incoming: 1002"));
    h.engine->answer();
    ASSERT_TRUE(h.screen.waitFor("status: Connected"));
    // Transfer sends REFER within the answered call; its Refer-To is the target number at the
    // switch's host.
    h.engine->transfer("1003");
    auto refer = h.sipSwitch.receiveStarting("REFER ");
    ASSERT_TRUE(refer);
    EXPECT_EQ(headerValue(refer->text(), "CSeq: "), "2 REFER");
    EXPECT_EQ(headerValue(refer->text(), "Refer-To: "), "<sip:1003@" + host() + ">");
    // Once the switch accepts with 202, the phone ends its leg with BYE and reports the transfer.
    h.sipSwitch.send(h.phoneSip,
                     "SIP/2.0 202 Accepted\r\nCall-ID: call-a\r\nCSeq: 2 REFER\r\n\r\n");
    EXPECT_TRUE(h.sipSwitch.receiveStarting("BYE "));
    EXPECT_TRUE(h.screen.waitFor("status: Transfer Successfull"));
    // The transferred call stays logged as received.
    EXPECT_EQ(rows(h, CallLogKind::Received).size(), 1u);
}

TEST_F(CallControlTest, ConferenceWithoutAConnectedCallIsRefused) {
    // Conference needs a connected call. Without one nothing is sent, which the 300 ms wait for an
    // INVITE checks.
    EXPECT_EQ(h.engine->conference("1004"), ConferenceResult::NoCall);
    EXPECT_TRUE(h.screen.has("status: Dialer Busy...Please try later"));
    EXPECT_FALSE(h.sipSwitch.receiveStarting("INVITE ", std::chrono::milliseconds(300)));
}

}  // namespace
}  // namespace talvo
