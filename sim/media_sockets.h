#pragma once

#include <cstdint>
#include <optional>

#include "sim/datagram_service.h"
#include "sim/operator_options.h"

namespace talvo::sim {

class OperatorServer;

// Where the test numbers get a media socket for each call, and give it back at the end.
class MediaSockets {
  public:
    virtual ~MediaSockets() = default;
    // A socket on `address` whose datagrams go to `service`; nullopt when no port is free.
    virtual std::optional<Ipv4Endpoint> open(std::uint32_t address, DatagramService& service) = 0;
    virtual void close(const Ipv4Endpoint& local) = 0;
    // The socket bound on `local`, to send from; nullptr when it is not open.
    virtual DatagramSink* sink(const Ipv4Endpoint& local) = 0;
};

// Media sockets among the operator's own: on the first free port of the configured range, or
// on any port the system picks when no range is given.
class ServerMediaSockets : public MediaSockets {
  public:
    ServerMediaSockets(OperatorServer& server, std::optional<PortRange> range)
        : server_(server), range_(range) {}

    std::optional<Ipv4Endpoint> open(std::uint32_t address, DatagramService& service) override;
    void close(const Ipv4Endpoint& local) override;
    DatagramSink* sink(const Ipv4Endpoint& local) override;

  private:
    OperatorServer& server_;
    std::optional<PortRange> range_;
};

}  // namespace talvo::sim
