#pragma once

#include <string>
#include <string_view>

#include "sip/dialog_route.h"
#include "sip/sip_identity.h"

// REFER hands the current call over to another number; the switch confirms with 202.
namespace talvo {

struct ReferParams {
    std::string_view remoteNumber;
    std::string_view branch;       // kRegisterBranchPrefix and three clock digits
    std::string_view registerTag;  // carried by both From and To
    std::string_view callId;
    unsigned long referCSeq = 0;
    std::string_view transferTarget;
    // In a record-routed dialog: the request-URI and Route instead of the number at the
    // switch.
    const DialogRoute* route = nullptr;
};

// From, Referred-By and Contact name the local address; the request-URI, To and Refer-To
// name the switch.
std::string buildRefer(const SipIdentity& identity, const ReferParams& params);

}  // namespace talvo
