#pragma once

#include <string_view>

#include "platform/ipv4.h"

namespace talvo {

// Whom a datagram of the SIP socket goes to or comes from.
enum class DatagramPeer { Switch, Directory, Balance, Sms, Other };

// What the engine tells a diagnostic log: every datagram of its SIP socket (as built, before
// the wire transform; as received, after it is undone) and the start and end of a call's
// media. Called on the engine's threads with the engine lock held: an implementation only
// records, and never calls back into the engine.
class DiagnosticSink {
  public:
    virtual ~DiagnosticSink() = default;

    virtual void datagramSent(DatagramPeer peer, const Ipv4Endpoint& to,
                              std::string_view bytes) = 0;
    virtual void datagramReceived(DatagramPeer peer, const Ipv4Endpoint& from,
                                  std::string_view bytes) = 0;
    virtual void mediaStarted(const Ipv4Endpoint& remote) = 0;
    virtual void mediaStopped() = 0;
};

}  // namespace talvo
