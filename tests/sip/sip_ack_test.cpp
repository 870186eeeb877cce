/*
 * Tests the two ACK builders. buildChallengeAck answers a 401 or 407 to an INVITE using the
 * challenged branch and CSeq. buildAckForFinalResponse reads Record-Route, Contact and CSeq from a
 * final response and works out the request URI and route set. The shared identity() fixture
 * supplies the switch address and port, the user, the display name, and the local address and
 * port. Because the port is 5060, it is left out of every switch URI.
 */
#include "sip/sip_ack.h"

#include <gtest/gtest.h>

#include <string>

namespace talvo {
namespace {

SipIdentity identity() {
    return SipIdentity{"203.0.113.5", 5060, "4471", "Alice", "192.168.1.20", 12345};
}

// If the message has no CRLF, find returns npos and the whole message is returned.
std::string firstLine(const std::string& message) {
    return message.substr(0, message.find("\r\n"));
}

std::string routeLine(const std::string& message) {
    auto at = message.find("\r\nRoute: ");
    if (at == std::string::npos) return "<none>";
    return message.substr(at + 2, message.find("\r\n", at + 2) - at - 2);
}

// The Call-ID is built from callIdCounter and the local host. The CSeq keeps the challenge number
// with the method ACK.
TEST(ChallengeAckTest, CarriesTheChallengeBranchAndCSeq) {
    ChallengeAckParams params;
    params.target = "0044123";
    params.branch = "z9hG4bK4509321";
    params.localTag = "111204";
    params.remoteTag = "as5f2e";
    params.callIdCounter = 5001;
    params.challengeCSeq = 3;
    EXPECT_EQ(buildChallengeAck(identity(), params),
              "ACK sip:0044123@203.0.113.5 SIP/2.0\r\n"
              "Via: SIP/2.0/UDP 192.168.1.20:12345;rport;branch=z9hG4bK4509321\r\n"
              "From: Alice <sip:4471@203.0.113.5>;tag=111204\r\n"
              "To: <sip:0044123@203.0.113.5>;tag=as5f2e\r\n"
              "Call-ID: 5001@192.168.1.20\r\n"
              "CSeq: 3 ACK\r\n"
              "Max-Forwards: 70\r\n"
              "User-Agent: OrvaPCDialer-2.12\r\n"
              "Content-Length: 0\r\n\r\n");

    // With an empty remote tag, the To line ends right after the bracketed URI, with no ";tag=".
    params.remoteTag = "";
    std::string withoutTag = buildChallengeAck(identity(), params);
    EXPECT_NE(withoutTag.find("\r\nTo: <sip:0044123@203.0.113.5>\r\nCall-ID:"), std::string::npos);
}

// The last Record-Route entry has no ";lr", so after the entries are reversed it is the first hop
// and acts as a strict router.
const char* const kOkWithStrictBottomRoute =
    "SIP/2.0 200 OK\r\n"
    "Via: SIP/2.0/UDP 192.168.1.20:12345;branch=z9hG4bK4509321;rport=12345\r\n"
    "Record-Route: <sip:198.51.100.1;lr>\r\n"
    "Record-Route: <sip:198.51.100.2>\r\n"
    "From: Alice <sip:4471@203.0.113.5>;tag=111204\r\n"
    "To: <sip:0044123@203.0.113.5>;tag=as5f2e\r\n"
    "Call-ID: 5001@192.168.1.20\r\n"
    "CSeq: 4 INVITE\r\n"
    "Contact: <sip:0044123@198.51.100.7:5062;transport=udp>\r\n"
    "Content-Length: 0\r\n\r\n";

// The strict first hop becomes the request URI. The remaining loose entry and then the contact
// form the route set. remoteContact drops "sip:", the brackets and the parameters. The route set
// starts with a space, which gives "Route:" two spaces in the message.
TEST(FinalAckTest, StrictBottomRouterBecomesTheRequestUri) {
    FinalResponseAck ack =
        buildAckForFinalResponse(identity(), kOkWithStrictBottomRoute, "5001@192.168.1.20", "x");
    EXPECT_EQ(ack.remoteContact, "0044123@198.51.100.7:5062");
    EXPECT_EQ(ack.routeSet, " <sip:198.51.100.1;lr>, <sip:0044123@198.51.100.7:5062>");
    EXPECT_EQ(ack.message,
              "ACK sip:198.51.100.2 SIP/2.0\r\n"
              "Via: SIP/2.0/UDP 192.168.1.20:12345;rport;branch=z9hG4bK4509321\r\n"
              "From: Alice <sip:4471@203.0.113.5>;tag=111204\r\n"
              "To: <sip:0044123@203.0.113.5>;tag=as5f2e\r\n"
              "Call-ID: 5001@192.168.1.20\r\n"
              "CSeq: 4 ACK\r\n"
              "Contact: <sip:4471@192.168.1.20:12345>\r\n"
              "Max-Forwards: 70\r\n"
              "Route:  <sip:198.51.100.1;lr>, <sip:0044123@198.51.100.7:5062>\r\n"
              "User-Agent: OrvaPCDialer-2.12\r\n"
              "Content-Length: 0\r\n\r\n");
}

struct RouteCase {
    const char* name;
    std::string headers;  // Record-Route and Contact lines of the response
    std::string requestLine;
    std::string route;
    std::string remoteContact;
};

// The fallbacks work as follows. With no Contact, the request goes to the target number at the
// switch. Routes without ";lr" in any case, or without angle brackets, count as strict only when
// bracketed. A single strict router without a Contact leaves a route built from the target at the
// switch. An entry over the length limit (200 characters here) is dropped, while the others are
// kept.
TEST(FinalAckTest, RouteSetAndRequestUri) {
    const RouteCase cases[] = {
        {"contact only", "Contact: <sip:0044123@198.51.100.7>\r\n",
         "ACK sip:0044123@198.51.100.7 SIP/2.0", "<none>", "0044123@198.51.100.7"},
        {"nothing: remote number at the switch", "", "ACK sip:0044123@203.0.113.5 SIP/2.0",
         "<none>", ""},
        {"loose routers in reverse order",
         "Record-Route: <sip:a.example;lr>\r\nRecord-Route: <sip:b.example;lr>\r\n"
         "Contact: Bob <sip:c@198.51.100.7>;expires=60\r\n",
         "ACK sip:c@198.51.100.7 SIP/2.0", "Route: <sip:b.example;lr>, <sip:a.example;lr>",
         "c@198.51.100.7"},
        {"single strict router without contact", "Record-Route: <sip:198.51.100.2>\r\n",
         "ACK sip:198.51.100.2 SIP/2.0", "Route: <0044123@203.0.113.5>", ""},
        {"single strict router with contact",
         "Record-Route: <sip:198.51.100.2>\r\nContact: <sip:c@h>\r\n",
         "ACK sip:198.51.100.2 SIP/2.0", "Route: <sip:c@h>", "c@h"},
        {"route entry without brackets stays loose",
         "Record-Route: sip:198.51.100.2\r\nContact: <sip:c@h>\r\n", "ACK sip:c@h SIP/2.0",
         "Route: sip:198.51.100.2", "c@h"},
        {"lower-case lr marks a loose router", "record-route: <sip:p;LR>\r\n",
         "ACK sip:0044123@203.0.113.5 SIP/2.0", "Route: <sip:p;LR>", ""},
        {"over-long record route is skipped",
         "Record-Route: <sip:" + std::string(200, 'p') + ">\r\nRecord-Route: <sip:q;lr>\r\n",
         "ACK sip:0044123@203.0.113.5 SIP/2.0", "Route: <sip:q;lr>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string response =
            "SIP/2.0 487 Request Terminated\r\nVia: SIP/2.0/UDP x;branch=b1\r\n" + c.headers +
            "CSeq: 9 INVITE\r\n\r\n";
        FinalResponseAck ack = buildAckForFinalResponse(identity(), response, "cid", "0044123");
        EXPECT_EQ(firstLine(ack.message), c.requestLine);
        EXPECT_EQ(routeLine(ack.message), c.route);
        EXPECT_EQ(ack.remoteContact, c.remoteContact);
        // The CSeq number is taken from the response in every case, and the method is replaced by
        // ACK.
        EXPECT_NE(ack.message.find("\r\nCSeq: 9 ACK\r\n"), std::string::npos);
    }
}

// The 260-character From line is over the limit and is left out, as are the absent To and Via,
// which leaves an empty branch. The message must still end with a single blank line. A CANCEL CSeq
// also becomes "4 ACK".
TEST(FinalAckTest, MissingOrOverlongLinesLeaveNoEmptyLineInTheHeaders) {
    std::string response =
        "SIP/2.0 200 OK\r\nFrom: <sip:" + std::string(260, 'f') + ">\r\nCSeq: 4 CANCEL\r\n\r\n";
    FinalResponseAck ack = buildAckForFinalResponse(identity(), response, "cid", "0044123");
    EXPECT_EQ(ack.message.find("\r\n\r\n"), ack.message.size() - 4);
    EXPECT_NE(ack.message.find(";rport;branch=\r\nCall-ID: cid\r\nCSeq: 4 ACK\r\n"),
              std::string::npos);
}

// A 195-character contact no longer fits the field and gives an empty remoteContact. A
// 190-character contact is kept whole.
TEST(FinalAckTest, RemoteContactNeverExceedsItsField) {
    std::string response =
        "SIP/2.0 200 OK\r\nContact: <sip:" + std::string(195, 'c') + ">\r\nCSeq: 4 INVITE\r\n\r\n";
    EXPECT_EQ(buildAckForFinalResponse(identity(), response, "cid", "n").remoteContact, "");
    response =
        "SIP/2.0 200 OK\r\nContact: <sip:" + std::string(190, 'c') + ">\r\nCSeq: 4 INVITE\r\n\r\n";
    EXPECT_EQ(buildAckForFinalResponse(identity(), response, "cid", "n").remoteContact,
              std::string(190, 'c'));
}

}  // namespace
}  // namespace talvo
