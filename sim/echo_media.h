#pragma once

#include <cstddef>

#include "sim/datagram_service.h"
#include "sim/operator_trace.h"

namespace talvo::sim {

// The echo number's media socket: every datagram goes straight back to its sender from the
// socket it came to, byte for byte. The phone's disguises (compact framing, relaid and
// duplicated packets) come back exactly as the phone sent them.
class EchoMedia : public DatagramService {
  public:
    explicit EchoMedia(OperatorTrace& trace) : trace_(trace) {}

    std::string_view name() const override { return "echo"; }
    void onDatagram(const Datagram& in, DatagramSink& reply) override;

    std::size_t reflected() const { return reflected_; }

  private:
    OperatorTrace& trace_;
    std::size_t reflected_ = 0;
};

}  // namespace talvo::sim
