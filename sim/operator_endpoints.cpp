/*
 * Builds the lists of endpoints to listen on, keeping each endpoint once, in the order it was
 * first added.
 */
#include "sim/operator_endpoints.h"

#include <algorithm>

namespace talvo::sim {
namespace {

constexpr unsigned kMaxPort = 65535;

void addUnique(std::vector<Ipv4Endpoint>& to, const std::vector<Ipv4Endpoint>& more) {
    for (const Ipv4Endpoint& e : more)
        if (std::find(to.begin(), to.end(), e) == to.end()) to.push_back(e);
}

}  // namespace

std::vector<Ipv4Endpoint> withPortWindow(const Ipv4Endpoint& base, unsigned window) {
    std::vector<Ipv4Endpoint> endpoints;
    // The sum is taken in unsigned so it cannot wrap: base port 65530 with window 21 gives only
    // 65530 to 65535.
    for (unsigned k = 0; k <= window && base.port + k <= kMaxPort; ++k)
        endpoints.push_back({base.address, static_cast<std::uint16_t>(base.port + k)});
    return endpoints;
}

std::vector<Ipv4Endpoint> switchListenEndpoints(const OperatorConfig& config) {
    std::vector<Ipv4Endpoint> endpoints = withPortWindow(config.switchEndpoint, kSwitchPortSpread);
    if (const auto& override = config.options.switchOverride) {
        addUnique(endpoints, {*override});
        addUnique(endpoints, withPortWindow({override->address, config.switchEndpoint.port},
                                            kSwitchPortSpread));
    }
    return endpoints;
}

std::vector<Ipv4Endpoint> directoryServerEndpoints(const OperatorConfig& config) {
    std::vector<Ipv4Endpoint> endpoints;
    addUnique(endpoints, std::vector<Ipv4Endpoint>(config.deployment.directoryServers.begin(),
                                                   config.deployment.directoryServers.end()));
    // A pushed server already in the deployment's table is not listed twice.
    addUnique(endpoints, config.options.serverList);
    return endpoints;
}

}  // namespace talvo::sim
