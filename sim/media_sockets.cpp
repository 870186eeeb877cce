/*
 * Binds call media sockets through the operator server, on a port the system chooses or on the
 * first free port of the configured range; close and sink pass straight to the server.
 */
#include "sim/media_sockets.h"

#include <string>

#include "sim/operator_server.h"

namespace talvo::sim {

std::optional<Ipv4Endpoint> ServerMediaSockets::open(std::uint32_t address,
                                                     DatagramService& service) {
    std::string error;
    Ipv4Endpoint bound;
    if (!range_) {
        if (!server_.bind({address, 0}, service, error, &bound)) return std::nullopt;
        return bound;
    }
    // The counter is unsigned rather than 16-bit, so a range ending at 65535 still ends the loop;
    // a port the server already serves or fails to bind just moves on to the next one.
    for (unsigned port = range_->first; port <= range_->last; ++port) {
        const Ipv4Endpoint candidate{address, static_cast<std::uint16_t>(port)};
        if (server_.serves(candidate)) continue;
        if (server_.bind(candidate, service, error, &bound)) return bound;
    }
    return std::nullopt;
}

void ServerMediaSockets::close(const Ipv4Endpoint& local) {
    server_.release(local);
}

DatagramSink* ServerMediaSockets::sink(const Ipv4Endpoint& local) {
    return server_.sinkFor(local);
}

}  // namespace talvo::sim
