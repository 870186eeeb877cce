/*
 * Builds the two kinds of ACK text. buildChallengeAck writes an ACK for a challenge from the
 * phone's identity and the caller's parameters. buildAckForFinalResponse reads the response's
 * Contact and Record-Route, applies strict routing when the first route is a strict router, and
 * passes the resulting request URI and route set to writeAck, which copies From, To and the CSeq
 * number from the response. buildAckWithinDialog calls writeAck directly with a route the caller
 * already holds.
 */
#include "sip/sip_ack.h"

#include "platform/text_search.h"
#include "sip/dialog_route.h"
#include "sip/message_fields.h"

namespace talvo {
namespace {

// Separate read limits for the branch taken from a response, the Contact value and the URI inside
// it, and the copied From and To lines.
constexpr std::size_t kBranchLimit = 150;
constexpr std::size_t kContactLimit = 200;
constexpr std::size_t kFromToLimit = 250;

std::string readRemoteContact(std::string_view response) {
    std::string value;
    copyHeaderValue(response, "Contact:", value, kContactLimit);
    std::string uri;
    // Example: Contact: "x" <sip:200@host:5070;transport=udp> yields 200@host:5070; the scheme is
    // left out, so callers add "sip:" themselves.
    copyHeaderValue(value, "<sip:", uri, kContactLimit);
    return std::string(cutAt(uri, ";>"));
}

void appendRemoteTarget(std::string& out, const SipIdentity& identity,
                        std::string_view remoteContact, std::string_view remoteNumber) {
    // The Contact URI wins; without one the target is the remote number at the switch host.
    if (!remoteContact.empty()) {
        out.append("sip:").append(remoteContact);
        return;
    }
    out.append("sip:").append(remoteNumber).append("@");
    appendSwitchHost(out, identity);
}

// A strict router becomes the request-URI; the remote target then closes the route set
// (written without the scheme when only the remote number is known).
bool applyStrictRouting(const SipIdentity& identity, std::string_view remoteNumber,
                        FinalResponseAck& ack, std::string& requestUri) {
    FirstRoute first;
    // Nothing changes unless a first route exists and is a strict router; the caller then builds
    // the request URI from the remote target instead.
    if (!findFirstRoute(ack.routeSet, first) || !isStrictRouter(first.uri)) return false;
    requestUri = std::string(first.uri);
    // The strict router's entry leaves the set and the remote target takes its place at the end,
    // preceded by ", " only when entries remain.
    ack.routeSet.erase(0, first.entryEnd);
    ack.routeSet.append(ack.routeSet.empty() ? "<" : ", <");
    if (!ack.remoteContact.empty()) {
        ack.routeSet.append("sip:").append(ack.remoteContact);
    } else {
        ack.routeSet.append(remoteNumber).append("@");
        appendSwitchHost(ack.routeSet, identity);
    }
    ack.routeSet.append(">");
    return true;
}

// The ACK of `response`: its From and To lines and CSeq number, sent to `route`.
std::string writeAck(const SipIdentity& identity, std::string_view response,
                     std::string_view callId, const DialogRoute& route, std::string_view branch) {
    std::string from;
    std::string to;
    copyHeaderLine(response, "From:", from, kFromToLimit);
    copyHeaderLine(response, "To:", to, kFromToLimit);

    std::string out = "ACK ";
    out.append(route.requestUri).append(" SIP/2.0\r\nVia: SIP/2.0/UDP ");
    // Via carries rport; the branch is whatever the caller passes in.
    appendLocalHostPort(out, identity);
    out.append(";rport;branch=").append(branch).append("\r\n");
    // A missing From or To line is left out whole rather than leaving an empty line that
    // would end the header section early.
    appendText(out, from, 1);
    appendText(out, to, 1);
    out.append("Call-ID: ").append(callId).append("\r\nCSeq: ");
    // The ACK reuses the response's CSeq number with the method ACK.
    appendNumber(out, cseqNumberOf(response));
    out.append(" ACK\r\nContact: <sip:").append(identity.userName).append("@");
    appendLocalHostPort(out, identity);
    out.append(">\r\nMax-Forwards: 70\r\n");
    if (!route.route.empty()) out.append("Route: ").append(route.route).append("\r\n");
    out.append("User-Agent: ").append(kUserAgent).append("\r\nContent-Length: 0\r\n\r\n");
    return out;
}

}  // namespace

// Unlike writeAck, this ACK builds From and To from the identity and the given tags instead of
// copying them, and sends no Contact.
std::string buildChallengeAck(const SipIdentity& identity, const ChallengeAckParams& params) {
    std::string out = "ACK ";
    if (params.route) {
        out.append(params.route->requestUri);
    } else {
        out.append("sip:").append(params.target).append("@");
        appendSwitchHost(out, identity);
    }
    out.append(" SIP/2.0\r\nVia: SIP/2.0/UDP ");
    appendLocalHostPort(out, identity);
    out.append(";rport;branch=").append(params.branch).append("\r\n");
    appendFrom(out, identity, params.localTag);
    out.append("\r\n");
    appendTo(out, identity, params.target, params.remoteTag);
    out.append("\r\nCall-ID: ");
    // With no Call-ID given, the counter form counter@localAddress is rebuilt from callIdCounter.
    if (params.callId.empty())
        appendLocalCallId(out, params.callIdCounter, identity);
    else
        out.append(params.callId);
    out.append("\r\nCSeq: ");
    appendNumber(out, params.challengeCSeq);
    out.append(" ACK\r\nMax-Forwards: 70\r\n");
    if (params.route && !params.route->route.empty())
        out.append("Route: ").append(params.route->route).append("\r\n");
    out.append("User-Agent: ").append(kUserAgent);
    out.append("\r\nContent-Length: 0\r\n\r\n");
    return out;
}

FinalResponseAck buildAckForFinalResponse(const SipIdentity& identity, std::string_view response,
                                          std::string_view callId, std::string_view remoteNumber) {
    FinalResponseAck ack;
    // Contact and route set are read first because applyStrictRouting both rewrites routeSet and
    // uses remoteContact to close it.
    ack.remoteContact = readRemoteContact(response);
    ack.routeSet = recordRoutesBottomUp(response);
    std::string requestUri;
    if (!applyStrictRouting(identity, remoteNumber, ack, requestUri))
        appendRemoteTarget(requestUri, identity, ack.remoteContact, remoteNumber);
    // The DialogRoute is built from the request URI and the possibly rewritten route set, so the
    // Route sent is the same set the engine stores.
    ack.message = writeAck(identity, response, callId, {requestUri, ack.routeSet},
                           branchOf(response, kBranchLimit));
    return ack;
}

std::string buildAckWithinDialog(const SipIdentity& identity, std::string_view response,
                                 std::string_view callId, const DialogRoute& route,
                                 std::string_view branch) {
    return writeAck(identity, response, callId, route, branch);
}

}  // namespace talvo
