#pragma once

#include <string>

#include "platform/ipv4.h"
#include "sim/operator_options.h"

// The datagrams a hostile switch forges into a phone's call (--forge). Each names a dialog of
// its own (a Call-ID and tags the call never had) and is otherwise what the switch would send:
// requests carry the switch's Via and Max-Forwards, answers the Via of the phone's INVITE and
// the CSeq number the phone's own transaction would carry.
namespace talvo::sim {

struct ForgeScene {
    std::string callerNumber;  // the phone the datagrams go to
    std::string calleeNumber;  // the party it is in a call with
    Ipv4Endpoint phone;        // the phone's SIP address
    Ipv4Endpoint switchLocal;  // the switch socket the phone talks to
    std::string phoneVia;      // the Via value of the phone's INVITE
    unsigned long inviteCSeq = 0;
    unsigned long registerCSeq = 0;  // of the phone's latest REGISTER
    Ipv4Endpoint media;              // where a forged session sends the media
    int framesPerPacket = 4;
    // The foreign dialog.
    std::string callId;
    std::string fromTag;
    std::string toTag;
};

// The number a forged stranger calls from.
inline constexpr const char* kStrangerNumber = "9999";

// The datagram of `kind`; for ForgeKind::Stranger, the stranger's INVITE.
std::string forgedDatagram(ForgeKind kind, const ForgeScene& scene);
// The stranger's BYE after its INVITE; `phoneTo` is the To value of the phone's answer to
// that INVITE (with the phone's tag), or empty when none came.
std::string strangerBye(const ForgeScene& scene, const std::string& phoneTo);

// A Call-ID no phone uses: random hexadecimal digits "@" the switch's address.
std::string foreignCallId(const Ipv4Endpoint& switchLocal);

}  // namespace talvo::sim
