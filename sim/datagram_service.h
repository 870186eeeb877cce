#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ipv4.h"

// What every one of the operator's UDP services looks like to the socket loop: one object per
// service, handed each datagram that arrives on any of its sockets together with a way to
// answer from that same socket (the phone only accepts answers from where it sent).
namespace talvo::sim {

struct Datagram {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    Ipv4Endpoint from;
    Ipv4Endpoint local;  // the socket it arrived on
};

// Sends from one bound socket.
class DatagramSink {
  public:
    virtual ~DatagramSink() = default;
    virtual void send(const Ipv4Endpoint& to, const std::uint8_t* data, std::size_t size) = 0;
};

class DatagramService {
  public:
    virtual ~DatagramService() = default;
    virtual std::string_view name() const = 0;
    virtual void onDatagram(const Datagram& in, DatagramSink& reply) = 0;
};

}  // namespace talvo::sim
