/*
 * Builds SIP texts for tests that play the switch or a far-end caller. It makes INVITEs and
 * CANCELs toward the phone with fixed addresses and tags, and answers that copy their dialog
 * headers from the phone's own INVITE. SDP bodies get a Content-Length computed from the body.
 */
#pragma once

#include <string>

#include "tests/support/engine_harness.h"

namespace talvo::test {

// A session description of the far end, on loopback.
inline const std::string kPeerSdp =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
    "m=audio 40000 RTP/AVP 18 101\r\na=rtpmap:101 telephone-event/8000\r\n";

// Appends Content-Type, a Content-Length equal to body's byte count, and the blank line ending the
// headers. The passed headers must therefore already end in CRLF.
inline std::string withBody(std::string headers, const std::string& body) {
    headers += "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    return headers;
}

// The switch's answer to the phone's INVITE `invite`.
inline std::string answerTo(const Datagram& invite, const std::string& status,
                            const std::string& extra = "") {
    // Via, From, To, Call-ID and CSeq are copied from the INVITE so the answer fits the phone's
    // transaction, and To gets a fixed tag. extra follows CSeq's CRLF, so further headers go
    // there. The result has no blank line of its own, which withBody adds.
    std::string text = invite.text();
    return "SIP/2.0 " + status + "\r\nVia: " + headerValue(text, "Via: ") +
           "\r\nFrom: " + headerValue(text, "From: ") + "\r\nTo: " + headerValue(text, "To: ") +
           ";tag=as1\r\nCall-ID: " + headerValue(text, "Call-ID: ") +
           "\r\nCSeq: " + headerValue(text, "CSeq: ") + "\r\n" + extra;
}

// A call from 1002 to the phone.
inline std::string incomingInvite(const std::string& callId, const std::string& cseq = "101") {
    // The header part ends with the Contact line's CRLF, as withBody requires. The default cseq
    // equals incomingCancel's, so with the same callId and defaults a CANCEL names this INVITE's
    // transaction.
    return withBody(
        "INVITE sip:1001@127.0.0.1:5060 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKin1\r\n"
        "From: \"Bob\" <sip:1002@127.0.0.1>;tag=bob1\r\n"
        "To: <sip:1001@127.0.0.1>\r\n"
        "Call-ID: " +
            callId + "\r\nCSeq: " + cseq +
            " INVITE\r\n"
            "Contact: <sip:1002@127.0.0.1:5062>\r\n",
        kPeerSdp);
}

// The caller's CANCEL of that call.
inline std::string incomingCancel(const std::string& callId, const std::string& cseq = "101") {
    // A CANCEL has no body and ends in its own blank line. Its From tag and Call-ID match
    // incomingInvite's, so given the same callId it names that call.
    return "CANCEL sip:1001@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060\r\n"
           "From: <sip:1002@127.0.0.1>;tag=bob1\r\nTo: <sip:1001@127.0.0.1>\r\n"
           "Call-ID: " +
           callId + "\r\nCSeq: " + cseq + " CANCEL\r\n\r\n";
}

}  // namespace talvo::test
