#include "sip/sip_ack.h"

#include "sip/message_fields.h"
#include "sip/text_ops.h"

namespace talvo {
namespace {

constexpr std::size_t kBranchLimit = 150;
constexpr std::size_t kContactLimit = 200;
constexpr std::size_t kRecordRouteLimit = 200;
constexpr std::size_t kFromToLimit = 250;

std::string readRemoteContact(std::string_view response) {
    std::string value;
    copyHeaderValue(response, "Contact:", value, kContactLimit);
    std::string uri;
    copyHeaderValue(value, "<sip:", uri, kContactLimit);
    return std::string(cutAt(uri, ";>"));
}

// Record-Route values from the top down, each put in front of those before it.
std::string readRouteSet(std::string_view response) {
    static constexpr std::string_view kName = "Record-Route: ";
    std::string routeSet;
    std::size_t from = 0;
    while (from < response.size()) {
        std::size_t at = containsNoCase(response.substr(from), kName);
        if (at == kNotFound) break;
        std::string value;
        copyHeaderValue(response.substr(from + at), kName, value, kRecordRouteLimit);
        from += at + kName.size();
        if (value.empty()) continue;
        routeSet = routeSet.empty() ? value : value + ", " + routeSet;
    }
    return routeSet;
}

// The URI of the first route entry and where that entry ends (past its comma, or the end).
struct FirstRoute {
    std::string_view uri;
    std::size_t entryEnd = 0;
};
bool findFirstRoute(std::string_view routeSet, FirstRoute& first) {
    std::size_t open = routeSet.find('<');
    if (open == std::string_view::npos || routeSet.find(',') < open) return false;
    std::size_t close = routeSet.find('>', open);
    if (close == std::string_view::npos) return false;
    first.uri = routeSet.substr(open + 1, close - open - 1);
    std::size_t comma = routeSet.find(',', close);
    first.entryEnd = comma == std::string_view::npos ? routeSet.size() : comma + 1;
    return true;
}

void appendRemoteTarget(std::string& out, const SipIdentity& identity,
                        std::string_view remoteContact, std::string_view remoteNumber) {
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
    if (!findFirstRoute(ack.routeSet, first)) return false;
    if (containsNoCase(first.uri, ";lr") != kNotFound) return false;
    requestUri = std::string(first.uri);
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

}  // namespace

std::string buildChallengeAck(const SipIdentity& identity, const ChallengeAckParams& params) {
    std::string out = "ACK sip:";
    out.append(params.target).append("@");
    appendSwitchHost(out, identity);
    out.append(" SIP/2.0\r\nVia: SIP/2.0/UDP ");
    appendLocalHostPort(out, identity);
    out.append(";rport;branch=").append(params.branch).append("\r\n");
    appendFrom(out, identity, params.localTag);
    out.append("\r\n");
    appendTo(out, identity, params.target, params.remoteTag);
    out.append("\r\nCall-ID: ");
    appendLocalCallId(out, params.callIdCounter, identity);
    out.append("\r\nCSeq: ");
    appendNumber(out, params.challengeCSeq);
    out.append(" ACK\r\nMax-Forwards: 70\r\nUser-Agent: ").append(kUserAgent);
    out.append("\r\nContent-Length: 0\r\n\r\n");
    return out;
}

FinalResponseAck buildAckForFinalResponse(const SipIdentity& identity, std::string_view response,
                                          std::string_view callId, std::string_view remoteNumber) {
    FinalResponseAck ack;
    ack.remoteContact = readRemoteContact(response);
    ack.routeSet = readRouteSet(response);
    std::string requestUri;
    if (!applyStrictRouting(identity, remoteNumber, ack, requestUri))
        appendRemoteTarget(requestUri, identity, ack.remoteContact, remoteNumber);

    std::string from;
    std::string to;
    copyHeaderLine(response, "From:", from, kFromToLimit);
    copyHeaderLine(response, "To:", to, kFromToLimit);

    std::string& out = ack.message;
    out.append("ACK ").append(requestUri).append(" SIP/2.0\r\nVia: SIP/2.0/UDP ");
    appendLocalHostPort(out, identity);
    out.append(";rport;branch=").append(branchOf(response, kBranchLimit)).append("\r\n");
    // A missing From or To line is left out whole rather than leaving an empty line that
    // would end the header section early.
    appendText(out, from, 1);
    appendText(out, to, 1);
    out.append("Call-ID: ").append(callId).append("\r\nCSeq: ");
    appendNumber(out, cseqNumberOf(response));
    out.append(" ACK\r\nContact: <sip:").append(identity.userName).append("@");
    appendLocalHostPort(out, identity);
    out.append(">\r\nMax-Forwards: 70\r\n");
    if (!ack.routeSet.empty()) out.append("Route: ").append(ack.routeSet).append("\r\n");
    out.append("User-Agent: ").append(kUserAgent).append("\r\nContent-Length: 0\r\n\r\n");
    return ack;
}

}  // namespace talvo
