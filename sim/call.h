#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ipv4.h"
#include "sim/sip_datagram.h"
#include "sim/test_line.h"
#include "sim/timer_queue.h"

// One call as the switch keeps it: its two legs and what the switch must remember to route
// the rest of the dialog between them.
namespace talvo::sim {

enum class Side { Caller = 0, Callee = 1 };

inline Side otherSide(Side side) {
    return side == Side::Caller ? Side::Callee : Side::Caller;
}

struct CallLeg {
    std::string number;  // the user part the leg is known by
    Ipv4Endpoint peer;   // a phone's SIP address; port 0 when the switch itself is this side
    Ipv4Endpoint local;  // the switch socket the phone talks to, and every datagram to it
                         // leaves from
    bool isPhone() const { return peer.port != 0; }
};

enum class CallPhase { Offered, Answered, Ended };

// A request the switch sent into the call on its own; its answer goes no further.
struct OwnRequest {
    Side to;
    unsigned long cseq = 0;
    std::string method;
};

// A REFER accepted on this call: once the referring leg has said BYE, the other leg is put
// through to `target` by a call the switch places itself.
struct TransferPlan {
    Side referrer = Side::Callee;
    std::string target;
    std::uint64_t placedCall = 0;  // serial of the switch's call to the target, once placed
};

struct Call {
    // Phones make Call-IDs from a counter that starts near the same value in every phone,
    // and all name the same address: two calls may well share a Call-ID. The serial tells
    // them apart.
    std::uint64_t serial = 0;
    std::string callId;
    std::array<CallLeg, 2> legs;
    SipDatagram invite;  // the INVITE that opened the call, as its caller sent it
    unsigned long inviteCSeq = 0;
    std::string calleeTo;    // the To value of the callee's answers, with its tag
    std::string calleeBody;  // the session description of the callee's latest answer
    CallPhase phase = CallPhase::Offered;
    bool cancelForwarded = false;
    bool notified = false;
    std::array<bool, 2> left{};  // a leg that has left after a transfer gets nothing more
    // INVITE transactions whose 2xx was passed on, by the side that sent the INVITE: the ACK
    // for them goes through to the other side.
    std::vector<std::pair<Side, unsigned long>> answered;
    std::vector<OwnRequest> own;
    unsigned long nextOwnCSeq = 101;
    std::unique_ptr<TestLine> line;  // the callee, when it is a test number
    std::optional<TransferPlan> transfer;
    std::uint64_t continues = 0;  // on a call the switch placed: the referred call's serial
    std::optional<TimerQueue::Id> forgetTimer;
    // The latest provisional answer passed on to the caller, for --replay-provisional.
    std::string lastProvisional;
    bool provisionalReplayed = false;

    CallLeg& leg(Side side) { return legs[static_cast<std::size_t>(side)]; }
    const CallLeg& leg(Side side) const { return legs[static_cast<std::size_t>(side)]; }
    bool hasLeft(Side side) const { return left[static_cast<std::size_t>(side)]; }
    void setLeft(Side side) { left[static_cast<std::size_t>(side)] = true; }
};

}  // namespace talvo::sim
