#pragma once

#include <functional>
#include <map>
#include <string>

#include "sim/datagram_service.h"
#include "sim/operator_config.h"
#include "sim/operator_trace.h"
#include "sim/peer_wire_table.h"
#include "sim/timer_queue.h"

namespace talvo::sim {

// The SMS server: takes a 0x0101 request (in the wire disguise of the phone's signalling) and
// answers, plainly, with the result code and the recipient (attribute 0x0102). It can leave
// the first tries of each message unanswered, answer late, answer "failed", or not at all.
class SmsService : public DatagramService {
  public:
    using SinkLookup = std::function<DatagramSink*(const Ipv4Endpoint& local)>;

    SmsService(const OperatorConfig& config, OperatorTrace& trace, TimerQueue& timers);
    void setSinkLookup(SinkLookup lookup) { sinks_ = std::move(lookup); }

    std::string_view name() const override { return "sms"; }
    void onDatagram(const Datagram& in, DatagramSink& reply) override;

  private:
    const OperatorConfig& config_;
    OperatorTrace& trace_;
    TimerQueue& timers_;
    PeerWireTable wire_;
    SinkLookup sinks_;
    std::map<std::string, unsigned> tries_;  // requests seen per user, recipient and text
};

}  // namespace talvo::sim
