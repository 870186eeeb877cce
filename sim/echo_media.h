#pragma once

#include <cstddef>

#include "sim/datagram_service.h"
#include "sim/operator_trace.h"

namespace talvo::sim {

// The echo number's media socket: every datagram goes back to its sender from the socket it
// came to. Compact framing and duplicates come back as the phone sent them. A relaid
// datagram is sent back in the form the phone reads relaid datagrams in: the whole packet
// as one length-prefixed record (the phone's own relaid form leaves the packet's last two
// bytes out of the record).
class EchoMedia : public DatagramService {
  public:
    EchoMedia(OperatorTrace& trace, bool relaid, bool duplicated)
        : trace_(trace), relaid_(relaid), duplicated_(duplicated) {}

    std::string_view name() const override { return "echo"; }
    void onDatagram(const Datagram& in, DatagramSink& reply) override;

  private:
    OperatorTrace& trace_;
    bool relaid_;
    bool duplicated_;
    std::size_t reflected_ = 0;
};

}  // namespace talvo::sim
