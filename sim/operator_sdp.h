#pragma once

#include <string>

#include "platform/ipv4.h"

namespace talvo::sim {

// The session description of a test number's media socket: G.729 on payload type 18 and
// telephone events on 101, `framesPerPacket` × 10 ms per packet. The phone takes only the
// connection address and the audio port from it.
std::string operatorSessionBody(const Ipv4Endpoint& media, int framesPerPacket);

}  // namespace talvo::sim
