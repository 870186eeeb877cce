#pragma once

#include <string>
#include <string_view>

#include "sip/dialog_route.h"
#include "sip/sip_identity.h"

// The two ACKs: one closes an authentication challenge to INVITE before the retry, the
// other acknowledges a final response and sets up the dialog's remote target and route set.
namespace talvo {

struct ChallengeAckParams {
    std::string_view target;  // the INVITE's target
    std::string_view branch;  // the challenge's branch
    std::string_view localTag;
    std::string_view remoteTag;  // empty: the To header carries no tag
    unsigned long callIdCounter = 0;
    unsigned long challengeCSeq = 0;
    // A challenged request within the dialog: its Call-ID (the counter form when empty) and,
    // in a record-routed dialog, the request-URI and Route it went with.
    std::string_view callId;
    const DialogRoute* route = nullptr;
};
std::string buildChallengeAck(const SipIdentity& identity, const ChallengeAckParams& params);

// The ACK and the dialog values it establishes, which the engine stores.
struct FinalResponseAck {
    std::string message;
    // The Contact URI after "<sip:", cut at ";" or ">" (empty when the response has none).
    std::string remoteContact;
    // The Record-Route values, bottom-most first, separated by ", ". When the bottom-most
    // URI is a strict router it has become the request-URI and the remote target closes the
    // set instead.
    std::string routeSet;
};
// ACK for a 200 or 487 to INVITE, a failure to INVITE, or a 200 to CANCEL. The CSeq number
// and branch come from `response`; `remoteNumber` is the request-URI's user part when the
// response names no contact.
FinalResponseAck buildAckForFinalResponse(const SipIdentity& identity, std::string_view response,
                                          std::string_view callId, std::string_view remoteNumber);

// ACK for a final response to a request within a record-routed dialog, sent along the dialog's
// `route`: `branch` is the request's own for a failure and a new one for a 200.
std::string buildAckWithinDialog(const SipIdentity& identity, std::string_view response,
                                 std::string_view callId, const DialogRoute& route,
                                 std::string_view branch);

}  // namespace talvo
