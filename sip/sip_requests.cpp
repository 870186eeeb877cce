/*
 * Builds REGISTER, INVITE, BYE and CANCEL requests as text. REGISTER and INVITE are written in one
 * pass from their params. BYE and CANCEL share appendDialogRequestStart, which writes the request
 * target, Via, From and an unfinished To line; the caller then closes To and adds Call-ID and
 * CSeq, and appendDialogEnd writes Max-Forwards, Route and the blank line. Authorization lines
 * come from the caller either empty or already ending in CR LF.
 */
#include "sip/sip_requests.h"

#include "platform/text_search.h"

namespace talvo {
namespace {

// "<sip:" userName "@" local ">"
void appendLocalContactUri(std::string& out, const SipIdentity& identity) {
    out.append("<sip:").append(identity.userName).append("@");
    appendLocalHostPort(out, identity);
    out.append(">");
}

// A stored Call-ID is used as is; otherwise the counter form is rebuilt from callIdCounter.
void appendDialogCallId(std::string& out, const SipIdentity& identity, const DialogParams& params) {
    if (!params.callId.empty()) {
        out.append(params.callId);
        return;
    }
    appendLocalCallId(out, params.callIdCounter, identity);
}

// The request line's target, then " SIP/2.0\r\nVia: SIP/2.0/UDP " local ";branch=" branch.
void appendDialogRequestStart(std::string& out, const SipIdentity& identity,
                              const DialogParams& params, std::string_view branch) {
    // Target order: the route set's request URI, then the remote Contact, then number@switch host.
    // The caller has already written sip: unless a route is given, so the Contact is expected
    // without a scheme; a trailing '>' is dropped, as in 200@host:5070> becoming 200@host:5070.
    std::string_view contact = params.remoteContact;
    if (params.route) {
        out.append(params.route->requestUri);
    } else if (!contact.empty()) {
        if (contact.back() == '>') contact.remove_suffix(1);
        out.append(contact);
    } else {
        out.append(params.remoteNumber).append("@");
        appendSwitchHost(out, identity);
    }
    out.append(" SIP/2.0\r\nVia: SIP/2.0/UDP ");
    appendLocalHostPort(out, identity);
    out.append(";branch=").append(branch).append("\r\n");
    appendFrom(out, identity, params.localTag);
    // To is left open after the host so BYE can add its tag and CANCEL only the '>'.
    out.append("\r\nTo: <sip:").append(params.remoteNumber).append("@");
    appendSwitchHost(out, identity);
}

void appendDialogEnd(std::string& out, const DialogParams& params) {
    out.append("Max-Forwards: 70\r\n");
    // A route set's Route wins over recordRoute, and either is skipped when empty; no
    // Content-Length line is written.
    std::string_view route = params.route ? params.route->route : params.recordRoute;
    if (!route.empty()) out.append("Route: ").append(route).append("\r\n");
    out.append("\r\n");
}

}  // namespace

// Markers are joined without separators: all three give RTP_Prot:1RTP_Rand:1RTP_Dup:1, none gives
// an empty string.
std::string mediaOptionMarkerText(const MediaOptionMarkers& markers) {
    std::string text;
    if (markers.rtpProt) text.append("RTP_Prot:1");
    if (markers.rtpRand) text.append("RTP_Rand:1");
    if (markers.rtpDup) text.append("RTP_Dup:1");
    return text;
}

std::string buildRegister(const SipIdentity& identity, const RegisterParams& params) {
    std::string out = "REGISTER sip:";
    appendSwitchHost(out, identity);
    out.append(" SIP/2.0\r\nVia: SIP/2.0/UDP ");
    appendLocalHostPort(out, identity);
    out.append(";rport;branch=").append(params.branch).append("\r\n");
    appendFrom(out, identity, params.registerTag);
    out.append("\r\n");
    // To names the phone's own user, with no tag.
    appendTo(out, identity, identity.userName, "");
    out.append("\r\nCall-ID: ");
    appendLocalCallId(out, params.registerIdCounter, identity);
    out.append("\r\nCSeq: ");
    appendNumber(out, params.registerCSeq);
    out.append(" REGISTER\r\nContact: ").append(identity.callerId).append(" ");
    appendLocalContactUri(out, identity);
    out.append(";expires=");
    appendNumber(out, params.expiry);
    // authorizationLine is empty or a whole line with CR LF, so it sits between Contact and
    // Max-Forwards with no separator added.
    out.append("\r\n").append(params.authorizationLine);
    out.append("Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
    return out;
}

std::string buildInvite(const SipIdentity& identity, const InviteParams& params) {
    std::string out = "INVITE ";
    if (params.route) {
        out.append(params.route->requestUri);
    } else {
        out.append("sip:").append(params.target).append("@");
        appendSwitchHost(out, identity);
    }
    out.append(" SIP/2.0\r\nVia: SIP/2.0/UDP ");
    appendLocalHostPort(out, identity);
    out.append(";branch=").append(params.inviteBranch).append("\r\n");
    appendFrom(out, identity, params.localTag);
    out.append("\r\n");
    appendTo(out, identity, params.target, params.toTag);
    out.append("\r\nCall-ID: ").append(params.callId).append("\r\nCSeq: ");
    appendNumber(out, params.callCSeq);
    out.append(" INVITE\r\nMax-Forwards: 70\r\n");
    if (params.route && !params.route->route.empty())
        out.append("Route: ").append(params.route->route).append("\r\n");
    out.append(params.authorizationLine);
    out.append("Contact: ").append(identity.callerId).append(" ");
    appendLocalContactUri(out, identity);
    out.append("\r\nExpires: 240\r\nUser-Agent: ").append(kUserAgent);
    out.append("\r\nContent-Length: ");
    // Content-Length is taken from the size of params.body.
    appendNumber(out, params.body.size());
    out.append("\r\nAllow: ACK, BYE, CANCEL, INFO, INVITE, NOTIFY, OPTIONS\r\n");
    out.append("Content-Type: application/sdp\r\n\r\n").append(params.body);
    // The marker text follows the SDP body directly.
    out.append(mediaOptionMarkerText(params.markers));
    return out;
}

std::string buildBye(const SipIdentity& identity, const DialogParams& params) {
    // With a route the request URI carries its own scheme, so only then is sip: left out of the
    // prefix.
    std::string out = params.route ? "BYE " : "BYE sip:";
    appendDialogRequestStart(out, identity, params,
                             params.byeBranch.empty() ? kByeBranch : params.byeBranch);
    out.append(">;tag=").append(params.remoteTag).append("\r\nCall-ID: ");
    appendDialogCallId(out, identity, params);
    out.append("\r\nCSeq: ");
    // BYE uses the INVITE's CSeq plus one: INVITE 21 gives BYE 22.
    appendNumber(out, params.inviteCSeq + 1);
    out.append(" BYE\r\n");
    appendDialogEnd(out, params);
    return out;
}

std::string buildCancel(const SipIdentity& identity, const DialogParams& params) {
    DialogParams unrouted = params;
    unrouted.route = nullptr;  // a CANCEL follows its INVITE, which no route set led
    std::string out = "CANCEL sip:";
    // CANCEL reuses the INVITE's branch, and below its CSeq number.
    appendDialogRequestStart(out, identity, unrouted, params.inviteBranch);
    out.append(">\r\nCall-ID: ");
    appendDialogCallId(out, identity, unrouted);
    out.append("\r\nCSeq: ");
    appendNumber(out, params.inviteCSeq);
    out.append(" CANCEL\r\n");
    // With route cleared, appendDialogEnd writes recordRoute as the Route, when it is not empty.
    appendDialogEnd(out, unrouted);
    return out;
}

}  // namespace talvo
