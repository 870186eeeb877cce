#pragma once

#include <string>
#include <vector>

#include "platform/ipv4.h"
#include "sim/sip_datagram.h"

// Requests the switch sends on its own: the ACK and CANCEL that a proxy owes its callee, and
// the requests of the switch acting for a party (a transfer's new call, a BYE to a leg whose
// peer is gone, the NOTIFY after an answer).
namespace talvo::sim {

struct SwitchRequest {
    std::string method;
    std::string requestUri;
    Ipv4Endpoint via;  // the switch socket it leaves from
    std::string from;  // header values
    std::string to;
    std::string callId;
    unsigned long cseq = 0;
    std::vector<std::string> extraLines;  // whole header lines without CR LF
    std::string body;                     // a session description, or empty
};

std::string buildSwitchRequest(const SwitchRequest& request);

// A fresh branch and a fresh tag.
std::string newSwitchBranch();
std::string newSwitchTag();

// "sip:<user>@<address:port>"
std::string sipUri(std::string_view user, const Ipv4Endpoint& at);

// The ACK for a failure answer to `invite`, which the switch owes the callee because the
// caller's own ACK ends at the switch.
std::string ackForFailure(const SipDatagram& invite, const SipDatagram& response);
// The CANCEL for `invite`, built from its own lines.
std::string cancelFor(const SipDatagram& invite);

}  // namespace talvo::sim
