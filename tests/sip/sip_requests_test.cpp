/*
 * Tests the request builders and the SipIdentity helpers. REGISTER, INVITE, BYE and CANCEL are
 * each built from a SipIdentity plus a parameter struct and compared header by header with literal
 * text. The cases pin the header order, when optional lines appear, and how the switch port shows
 * in URIs. The dialog() fixture holds the dialog values shared by BYE and CANCEL.
 */
#include "sip/sip_requests.h"

#include <gtest/gtest.h>

#include <string>

#include "sip/sip_identity.h"

namespace talvo {
namespace {

// Only the switch port varies, so each test can choose whether the port appears in URIs.
SipIdentity identity(std::uint32_t switchPort) {
    return SipIdentity{"203.0.113.5", switchPort, "4471", "Alice", "192.168.1.20", 12345};
}

// Only 5060 is left out. Any other port is appended after a colon, including 0.
TEST(SipIdentityTest, SwitchHostCarriesThePortUnlessItIs5060) {
    EXPECT_EQ(switchHostText(identity(5060)), "203.0.113.5");
    EXPECT_EQ(switchHostText(identity(5070)), "203.0.113.5:5070");
    EXPECT_EQ(switchHostText(identity(0)), "203.0.113.5:0");
}

// Each call must give exactly three digits, limited to 0–9, 0–2 and 0–4 in turn. The check runs
// fifty times.
TEST(SipIdentityTest, ClockDigitsStayInTheirRanges) {
    for (int i = 0; i < 50; ++i) {
        std::string digits = clockDigits();
        ASSERT_EQ(digits.size(), 3u);
        EXPECT_TRUE(digits[0] >= '0' && digits[0] <= '9');
        EXPECT_TRUE(digits[1] >= '0' && digits[1] <= '2');
        EXPECT_TRUE(digits[2] >= '0' && digits[2] <= '4');
    }
}

// A REGISTER has ";rport" in its Via and an untagged To. The expiry goes on the Contact as
// ";expires=". With no authorization line, Max-Forwards follows Contact directly, and the body
// length is 0.
TEST(SipRequestsTest, RegisterWithoutChallenge) {
    RegisterParams params;
    params.registerTag = "111042";
    params.branch = "z9hG4bK21713";
    params.registerIdCounter = 3742;
    params.registerCSeq = 2;
    params.expiry = 60;
    EXPECT_EQ(buildRegister(identity(5060), params),
              "REGISTER sip:203.0.113.5 SIP/2.0\r\n"
              "Via: SIP/2.0/UDP 192.168.1.20:12345;rport;branch=z9hG4bK21713\r\n"
              "From: Alice <sip:4471@203.0.113.5>;tag=111042\r\n"
              "To: <sip:4471@203.0.113.5>\r\n"
              "Call-ID: 3742@192.168.1.20\r\n"
              "CSeq: 2 REGISTER\r\n"
              "Contact: Alice <sip:4471@192.168.1.20:12345>;expires=60\r\n"
              "Max-Forwards: 70\r\n"
              "Content-Length: 0\r\n\r\n");
}

TEST(SipRequestsTest, RegisterOnAnotherPortWithAuthorization) {
    RegisterParams params;
    params.registerTag = "111042";
    params.branch = "z9hG4bK21004";
    params.registerIdCounter = 3742;
    params.registerCSeq = 17;
    params.expiry = 120;
    // The line is inserted exactly as given, including its CRLF, between Contact and Max-Forwards.
    params.authorizationLine = "Authorization: Digest username=\"4471\"\r\n";
    EXPECT_EQ(buildRegister(identity(5070), params),
              "REGISTER sip:203.0.113.5:5070 SIP/2.0\r\n"
              "Via: SIP/2.0/UDP 192.168.1.20:12345;rport;branch=z9hG4bK21004\r\n"
              "From: Alice <sip:4471@203.0.113.5:5070>;tag=111042\r\n"
              "To: <sip:4471@203.0.113.5:5070>\r\n"
              "Call-ID: 3742@192.168.1.20\r\n"
              "CSeq: 17 REGISTER\r\n"
              "Contact: Alice <sip:4471@192.168.1.20:12345>;expires=120\r\n"
              "Authorization: Digest username=\"4471\"\r\n"
              "Max-Forwards: 70\r\n"
              "Content-Length: 0\r\n\r\n");
}

// Content-Length counts only the body. "v=0\r\na=sendrecv" is 3 + 2 + 10 = 15 bytes, and the
// marker text appended after it is not counted. An INVITE's Via has no ";rport", and the
// authorization line sits between Max-Forwards and Contact.
TEST(SipRequestsTest, InviteCountsTheBodyButNotTheMarkers) {
    InviteParams params;
    params.target = "0044123";
    params.inviteBranch = "z9hG4bK4509321";
    params.localTag = "111204";
    params.callId = "5001@192.168.1.20";
    params.callCSeq = 3;
    params.authorizationLine = "Proxy-Authorization: Digest x\r\n";
    params.body = "v=0\r\na=sendrecv";
    params.markers = {true, false, true};
    EXPECT_EQ(buildInvite(identity(5070), params),
              "INVITE sip:0044123@203.0.113.5:5070 SIP/2.0\r\n"
              "Via: SIP/2.0/UDP 192.168.1.20:12345;branch=z9hG4bK4509321\r\n"
              "From: Alice <sip:4471@203.0.113.5:5070>;tag=111204\r\n"
              "To: <sip:0044123@203.0.113.5:5070>\r\n"
              "Call-ID: 5001@192.168.1.20\r\n"
              "CSeq: 3 INVITE\r\n"
              "Max-Forwards: 70\r\n"
              "Proxy-Authorization: Digest x\r\n"
              "Contact: Alice <sip:4471@192.168.1.20:12345>\r\n"
              "Expires: 240\r\n"
              "User-Agent: OrvaPCDialer-2.12\r\n"
              "Content-Length: 15\r\n"
              "Allow: ACK, BYE, CANCEL, INFO, INVITE, NOTIFY, OPTIONS\r\n"
              "Content-Type: application/sdp\r\n\r\n"
              "v=0\r\na=sendrecvRTP_Prot:1RTP_Dup:1");
}

// A toTag adds ";tag=" to To. Without an authorization line, Contact follows Max-Forwards. An
// empty body gives Content-Length 0.
TEST(SipRequestsTest, ReInviteCarriesTheDialogTagAndNoAuthorization) {
    InviteParams params;
    params.target = "0044123";
    params.toTag = "as5f2e";
    params.inviteBranch = "z9hG4bK4509321";
    params.localTag = "111204";
    params.callId = "5001@192.168.1.20";
    params.callCSeq = 5;
    std::string invite = buildInvite(identity(5060), params);
    EXPECT_NE(invite.find("\r\nTo: <sip:0044123@203.0.113.5>;tag=as5f2e\r\nCall-ID: 5001@"),
              std::string::npos);
    EXPECT_NE(invite.find("\r\nMax-Forwards: 70\r\nContact: Alice <sip:4471@"), std::string::npos);
    EXPECT_NE(invite.find("\r\nContent-Length: 0\r\nAllow: "), std::string::npos);
}

// Markers are always written in the order Prot, Rand, Dup, whatever order they are set in. An
// empty set gives no text.
TEST(SipRequestsTest, MarkersFollowAFixedOrder) {
    EXPECT_EQ(mediaOptionMarkerText({}), "");
    EXPECT_EQ(mediaOptionMarkerText({true, true, true}), "RTP_Prot:1RTP_Rand:1RTP_Dup:1");
    EXPECT_EQ(mediaOptionMarkerText({false, true, false}), "RTP_Rand:1");
}

DialogParams dialog() {
    DialogParams params;
    params.remoteNumber = "0044123";
    params.localTag = "111204";
    params.remoteTag = "as5f2e";
    params.callId = "5001@192.168.1.20";
    params.callIdCounter = 5001;
    params.inviteCSeq = 4;
    params.inviteBranch = "z9hG4bK4509321";
    return params;
}

// With no remote contact, the request goes to the remote number at the switch. The CSeq is
// inviteCSeq plus one (4 gives 5). The branch is not the INVITE branch. With no record route there
// is no Route line, and the headers end without Content-Length.
TEST(SipRequestsTest, ByeToTheRemoteNumberWithoutContact) {
    EXPECT_EQ(buildBye(identity(5060), dialog()),
              "BYE sip:0044123@203.0.113.5 SIP/2.0\r\n"
              "Via: SIP/2.0/UDP 192.168.1.20:12345;branch=z9hG4bK21400\r\n"
              "From: Alice <sip:4471@203.0.113.5>;tag=111204\r\n"
              "To: <sip:0044123@203.0.113.5>;tag=as5f2e\r\n"
              "Call-ID: 5001@192.168.1.20\r\n"
              "CSeq: 5 BYE\r\n"
              "Max-Forwards: 70\r\n"
              "\r\n");
}

TEST(SipRequestsTest, ByeToTheContactAlongTheRecordRoute) {
    DialogParams params = dialog();
    // The trailing ">" is cut from the request URI. The empty callId makes the Call-ID come from
    // callIdCounter and the local host.
    params.remoteContact = "0044123@198.51.100.7:5062>";
    params.recordRoute = "<sip:198.51.100.1;lr>";
    params.callId = "";
    EXPECT_EQ(buildBye(identity(5070), params),
              "BYE sip:0044123@198.51.100.7:5062 SIP/2.0\r\n"
              "Via: SIP/2.0/UDP 192.168.1.20:12345;branch=z9hG4bK21400\r\n"
              "From: Alice <sip:4471@203.0.113.5:5070>;tag=111204\r\n"
              "To: <sip:0044123@203.0.113.5:5070>;tag=as5f2e\r\n"
              "Call-ID: 5001@192.168.1.20\r\n"
              "CSeq: 5 BYE\r\n"
              "Max-Forwards: 70\r\n"
              "Route: <sip:198.51.100.1;lr>\r\n"
              "\r\n");
}

// Unlike BYE, CANCEL reuses the INVITE branch and CSeq number 4, and its To line carries no remote
// tag.
TEST(SipRequestsTest, CancelUsesTheInviteBranchAndCSeqWithoutRemoteTag) {
    DialogParams params = dialog();
    params.remoteContact = "0044123@198.51.100.7";
    params.recordRoute = "<sip:198.51.100.1;lr>";
    EXPECT_EQ(buildCancel(identity(5060), params),
              "CANCEL sip:0044123@198.51.100.7 SIP/2.0\r\n"
              "Via: SIP/2.0/UDP 192.168.1.20:12345;branch=z9hG4bK4509321\r\n"
              "From: Alice <sip:4471@203.0.113.5>;tag=111204\r\n"
              "To: <sip:0044123@203.0.113.5>\r\n"
              "Call-ID: 5001@192.168.1.20\r\n"
              "CSeq: 4 CANCEL\r\n"
              "Max-Forwards: 70\r\n"
              "Route: <sip:198.51.100.1;lr>\r\n"
              "\r\n");
}

}  // namespace
}  // namespace talvo
