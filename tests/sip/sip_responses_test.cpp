/*
 * Tests the response builders that answer a received request by copying its Via, From, To, Call-ID
 * and CSeq lines. Each builder adds its own status line, optional Route or Contact, and body. The
 * cases pin which lines are copied, their order, the per-line length limits, and how body length
 * and marker text are handled. The kInvite fixture is shared by several tests.
 */
#include "sip/sip_responses.h"

#include <gtest/gtest.h>

#include <string>

namespace talvo {
namespace {

// The fixture has two Via lines and a lower-case "call-id" header, so copying must keep both and
// match header names in any case.
const char* const kInvite =
    "INVITE sip:4471@192.168.1.20:12345 SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 203.0.113.5:5060;branch=z9hG4bKa1\r\n"
    "Via: SIP/2.0/UDP 198.51.100.9:5060;branch=z9hG4bKa0\r\n"
    "From: \"Bob\" <sip:0044123@203.0.113.5>;tag=f00\r\n"
    "To: <sip:4471@203.0.113.5>\r\n"
    "call-id: abc@203.0.113.5\r\n"
    "CSeq: 102 INVITE\r\n"
    "Max-Forwards: 69\r\n"
    "Contact: <sip:0044123@203.0.113.5>\r\n"
    "Content-Type: application/sdp\r\n"
    "Content-Length: 3\r\n\r\n"
    "v=0";

// The 200 OK copies every Via in order, then From, To and Call-ID with their original spelling,
// then Max-Forwards and CSeq. The INVITE's Contact is not copied. The answer body is 15 bytes and
// is sent with an SDP content type.
TEST(SipResponsesTest, OkToInviteCarriesTheAnswer) {
    EXPECT_EQ(buildOk(kInvite, "v=0\r\na=sendrecv"),
              "SIP/2.0 200 OK\r\n"
              "Via: SIP/2.0/UDP 203.0.113.5:5060;branch=z9hG4bKa1\r\n"
              "Via: SIP/2.0/UDP 198.51.100.9:5060;branch=z9hG4bKa0\r\n"
              "From: \"Bob\" <sip:0044123@203.0.113.5>;tag=f00\r\n"
              "To: <sip:4471@203.0.113.5>\r\n"
              "call-id: abc@203.0.113.5\r\n"
              "Max-Forwards: 69\r\n"
              "CSeq: 102 INVITE\r\n"
              "Content-Type: application/sdp\r\n"
              "Content-Length: 15\r\n\r\n"
              "v=0\r\na=sendrecv");
}

// For BYE the body argument is ignored and Content-Length is 0. The Contact is the BYE's request
// URI. No Max-Forwards line appears, because the request has none.
TEST(SipResponsesTest, OkToByeNamesTheRequestUriAsContact) {
    const char* bye =
        "BYE sip:4471@192.168.1.20:12345 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 203.0.113.5;branch=z9hG4bKb\r\n"
        "From: <sip:0044123@203.0.113.5>;tag=f00\r\n"
        "To: <sip:4471@203.0.113.5>;tag=222031\r\n"
        "Call-ID: abc@203.0.113.5\r\n"
        "CSeq: 103 BYE\r\n\r\n";
    EXPECT_EQ(buildOk(bye, "ignored"),
              "SIP/2.0 200 OK\r\n"
              "Via: SIP/2.0/UDP 203.0.113.5;branch=z9hG4bKb\r\n"
              "From: <sip:0044123@203.0.113.5>;tag=f00\r\n"
              "To: <sip:4471@203.0.113.5>;tag=222031\r\n"
              "Call-ID: abc@203.0.113.5\r\n"
              "Contact: <sip:4471@192.168.1.20:12345>\r\n"
              "CSeq: 103 BYE\r\n"
              "Content-Length: 0\r\n\r\n");
}

// Copying stops at the first Via that is over the limit. That line and every later Via are
// dropped, even the short third one. A request holding only a CSeq gives an OK with just CSeq and
// Content-Length.
TEST(SipResponsesTest, OkCopiesViaLinesUntilOneReachesTheLimit) {
    std::string longVia = "Via: SIP/2.0/UDP 10.0.0.3;branch=" + std::string(120, 'z');
    std::string notify = "NOTIFY sip:4471@h SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=1\r\n" +
                         longVia +
                         "\r\nVia: SIP/2.0/UDP 10.0.0.2;branch=2\r\nCSeq: 5 NOTIFY\r\n\r\n";
    EXPECT_EQ(buildOk(notify, ""),
              "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=1\r\nCSeq: 5 NOTIFY\r\n"
              "Content-Length: 0\r\n\r\n");

    EXPECT_EQ(buildOk("OPTIONS sip:x SIP/2.0\r\nCSeq: 1 OPTIONS\r\n\r\n", ""),
              "SIP/2.0 200 OK\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n");
}

// The 183 copies only the first Via and appends ";tag=" and the given tag to To. The marker text
// follows the body but is not counted, so Content-Length stays 3.
TEST(SipResponsesTest, SessionProgressTagsTheToLineAndAddsMarkers) {
    EXPECT_EQ(buildSessionProgress(kInvite, "999123456", "v=0", {false, true, false}),
              "SIP/2.0 183 Session Progress\r\n"
              "Via: SIP/2.0/UDP 203.0.113.5:5060;branch=z9hG4bKa1\r\n"
              "From: \"Bob\" <sip:0044123@203.0.113.5>;tag=f00\r\n"
              "To: <sip:4471@203.0.113.5>;tag=999123456\r\n"
              "call-id: abc@203.0.113.5\r\n"
              "Max-Forwards: 69\r\n"
              "CSeq: 102 INVITE\r\n"
              "Content-Type: application/sdp\r\n"
              "Content-Length: 3\r\n\r\n"
              "v=0RTP_Rand:1");
}

// Without a To line there is nowhere to put the tag, so "tag=" must not appear anywhere.
TEST(SipResponsesTest, SessionProgressWithoutToLineAddsNoStrayTag) {
    std::string response =
        buildSessionProgress("INVITE sip:x SIP/2.0\r\nCSeq: 1 INVITE\r\n\r\n", "999123456", "", {});
    EXPECT_EQ(response.find("tag="), std::string::npos);
}

// The 104-character Call-ID line fits the OK limit but not the shorter busy limit, so it is
// dropped. The record route is written as a Route line right after the first Via.
TEST(SipResponsesTest, BusyHereUsesTheShorterLimitsAndTheRecordRoute) {
    std::string longCallId = "Call-ID: " + std::string(95, 'c');
    std::string invite = std::string(kInvite);
    invite.replace(invite.find("call-id: abc@203.0.113.5"), 24, longCallId);
    EXPECT_EQ(buildBusyHere(invite, "<sip:198.51.100.1;lr>"),
              "SIP/2.0 486 Busy Here\r\n"
              "Via: SIP/2.0/UDP 203.0.113.5:5060;branch=z9hG4bKa1\r\n"
              "Route: <sip:198.51.100.1;lr>\r\n"
              "From: \"Bob\" <sip:0044123@203.0.113.5>;tag=f00\r\n"
              "To: <sip:4471@203.0.113.5>\r\n"
              "Max-Forwards: 69\r\n"
              "CSeq: 102 INVITE\r\n"
              "Content-Length: 0\r\n\r\n");
}

// The CSeq line is written from the given number with the method INVITE, not copied from the
// CANCEL. An empty route adds no Route line.
TEST(SipResponsesTest, RequestTerminatedWritesTheCancelNumberForInvite) {
    const char* cancel =
        "CANCEL sip:4471@192.168.1.20:12345 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 203.0.113.5:5060;branch=z9hG4bKa1\r\n"
        "From: \"Bob\" <sip:0044123@203.0.113.5>;tag=f00\r\n"
        "To: <sip:4471@203.0.113.5>\r\n"
        "Call-ID: abc@203.0.113.5\r\n"
        "CSeq: 102 CANCEL\r\n\r\n";
    EXPECT_EQ(buildRequestTerminated(cancel, "", 102),
              "SIP/2.0 487 Request Terminated\r\n"
              "Via: SIP/2.0/UDP 203.0.113.5:5060;branch=z9hG4bKa1\r\n"
              "From: \"Bob\" <sip:0044123@203.0.113.5>;tag=f00\r\n"
              "To: <sip:4471@203.0.113.5>\r\n"
              "Call-ID: abc@203.0.113.5\r\n"
              "CSeq: 102 INVITE\r\n"
              "Content-Length: 0\r\n\r\n");
}

}  // namespace
}  // namespace talvo
