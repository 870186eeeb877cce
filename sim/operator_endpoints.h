#pragma once

#include <vector>

#include "platform/ipv4.h"
#include "sim/operator_config.h"

// Where the operator must listen. The phone does not always send to the announced ports:
// in directory mode 2 it moves every directory port up by 1 to 10, again at each switch into
// that mode, and with the exclusive-or wire transform it sends SIP to 2 to 21 ports above the
// switch's.
namespace talvo::sim {

// How far above the switch port the exclusive-or transform sends.
inline constexpr unsigned kSwitchPortSpread = 21;

// `base` and the `window` ports after it, leaving out ports past 65535.
std::vector<Ipv4Endpoint> withPortWindow(const Ipv4Endpoint& base, unsigned window);

// The switch endpoint and the spread above it; with an override, the override endpoint and
// the same spread of the switch port on the override's address (the phone keeps the override
// address but redraws the port from the switch port).
std::vector<Ipv4Endpoint> switchListenEndpoints(const OperatorConfig& config);

// The directory servers the phone may ask: the deployment's table, then the pushed list.
std::vector<Ipv4Endpoint> directoryServerEndpoints(const OperatorConfig& config);

}  // namespace talvo::sim
