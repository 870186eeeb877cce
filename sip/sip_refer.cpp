/*
 * Writes a REFER that transfers the call, built from the identity and ReferParams. The local host
 * and port is formatted once and reused in Via, From, Referred-By and Contact, while To and
 * Refer-To name the switch, as does the request URI unless a route set supplies it.
 */
#include "sip/sip_refer.h"

#include "platform/text_search.h"

namespace talvo {

std::string buildRefer(const SipIdentity& identity, const ReferParams& params) {
    std::string local;
    appendLocalHostPort(local, identity);
    std::string out = "REFER ";
    if (params.route) {
        out.append(params.route->requestUri);
    } else {
        out.append("sip:").append(params.remoteNumber).append("@");
        appendSwitchHost(out, identity);
    }
    out.append(" SIP/2.0\r\nVia: SIP/2.0/UDP ").append(local);
    // This Via carries no rport, unlike REGISTER and the ACKs.
    out.append(";branch=").append(params.branch).append("\r\n");
    out.append("From: ").append(identity.callerId).append(" <sip:").append(identity.userName);
    out.append("@").append(local).append(">;tag=").append(params.registerTag).append("\r\n");
    // The remote number also serves as the quoted display name, and To reuses registerTag as its
    // tag.
    out.append("To: \"").append(params.remoteNumber).append("\"<sip:");
    out.append(params.remoteNumber).append("@");
    appendSwitchHost(out, identity);
    out.append(">;tag=").append(params.registerTag);
    out.append("\r\nReferred-By: <sip:").append(identity.userName).append("@").append(local);
    out.append(">\r\nCall-ID: ").append(params.callId);
    out.append("\r\nCSeq: ");
    appendNumber(out, params.referCSeq);
    out.append(" REFER\r\nMax-Forwards: 70");
    // Route is written only for a route set that is not empty; no User-Agent line is sent.
    if (params.route && !params.route->route.empty())
        out.append("\r\nRoute: ").append(params.route->route);
    out.append("\r\nContact: <sip:").append(identity.userName).append("@").append(local);
    out.append(">\r\nRefer-To: <sip:").append(params.transferTarget).append("@");
    appendSwitchHost(out, identity);
    out.append(">\r\nContent-Length: 0\r\n\r\n");
    return out;
}

}  // namespace talvo
