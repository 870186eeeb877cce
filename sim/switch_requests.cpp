/*
 * Builds SIP requests the switch originates: general ones from a SwitchRequest, and the ACK and
 * CANCEL that copy an INVITE's request line, first Via, From, Call-ID and CSeq number.
 */
#include "sim/switch_requests.h"

#include "sim/sip_text_edit.h"

namespace talvo::sim {
namespace {

// Shared by branches and tags, so no two values handed out in one process repeat a number.
unsigned long ownCounter = 0;

// The request line, the INVITE's first Via (the branch of the transaction being closed or
// cancelled), From and Call-ID, as a proxy repeats them.
std::string startFromInvite(std::string_view method, const SipDatagram& invite) {
    std::string out = std::string(method) + " " + invite.requestUri + " SIP/2.0\r\n";
    if (const std::string* via = invite.header("Via")) appendHeader(out, "Via", *via);
    appendHeader(out, "From", headerOr(invite, "From"));
    return out;
}

}  // namespace

std::string newSwitchBranch() {
    // The "z9hG4bK" prefix is the RFC 3261 cookie marking a branch as unique per transaction.
    return "z9hG4bKtalvo" + std::to_string(++ownCounter);
}

std::string newSwitchTag() {
    return "sw" + std::to_string(++ownCounter);
}

std::string sipUri(std::string_view user, const Ipv4Endpoint& at) {
    return "sip:" + std::string(user) + "@" + formatEndpoint(at);
}

std::string buildSwitchRequest(const SwitchRequest& r) {
    std::string out = r.method + " " + r.requestUri + " SIP/2.0\r\n";
    // Each call makes a new branch, so a built request is a new transaction even when its other
    // fields repeat.
    appendHeader(out, "Via",
                 "SIP/2.0/UDP " + formatEndpoint(r.via) + ";branch=" + newSwitchBranch());
    appendHeader(out, "From", r.from);
    appendHeader(out, "To", r.to);
    appendHeader(out, "Call-ID", r.callId);
    appendHeader(out, "CSeq", std::to_string(r.cseq) + " " + r.method);
    appendHeader(out, "Max-Forwards", "70");
    for (const std::string& line : r.extraLines) out.append(line).append("\r\n");
    if (!r.body.empty()) {
        appendHeader(out, "Content-Type", "application/sdp");
        appendHeader(out, "Content-Length", std::to_string(r.body.size()));
        return out + "\r\n" + r.body;
    }
    return out + "Content-Length: 0\r\n\r\n";
}

std::string ackForFailure(const SipDatagram& invite, const SipDatagram& response) {
    std::string out = startFromInvite("ACK", invite);
    // To comes from the failure response, carrying the callee's tag, while the CSeq number stays
    // the INVITE's with method ACK.
    appendHeader(out, "To", headerOr(response, "To"));
    appendHeader(out, "Call-ID", headerOr(invite, "Call-ID"));
    appendHeader(out, "CSeq", std::to_string(cseqOf(invite).number) + " ACK");
    return out + "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
}

std::string cancelFor(const SipDatagram& invite) {
    std::string out = startFromInvite("CANCEL", invite);
    // A CANCEL uses the INVITE's own To, without any tag the callee added, and the INVITE's CSeq
    // number.
    appendHeader(out, "To", headerOr(invite, "To"));
    appendHeader(out, "Call-ID", headerOr(invite, "Call-ID"));
    appendHeader(out, "CSeq", std::to_string(cseqOf(invite).number) + " CANCEL");
    return out + "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
}

}  // namespace talvo::sim
