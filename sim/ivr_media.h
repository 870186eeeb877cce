#pragma once

#include <optional>
#include <vector>

#include "sim/datagram_service.h"
#include "sim/operator_trace.h"
#include "sim/telephone_event_record.h"

namespace talvo::sim {

// The IVR's media socket: notes every telephone-event packet the caller sends (a trace line
// each, and kept in `events`), and learns where the caller's media really comes from.
class IvrMedia : public DatagramService {
  public:
    IvrMedia(OperatorTrace& trace, std::vector<TelephoneEventRecord>& events)
        : trace_(trace), events_(events) {}

    std::string_view name() const override { return "ivr"; }
    void onDatagram(const Datagram& in, DatagramSink& reply) override;

    // The sender of the last datagram, once one came.
    const std::optional<Ipv4Endpoint>& heardFrom() const { return heardFrom_; }

  private:
    OperatorTrace& trace_;
    std::vector<TelephoneEventRecord>& events_;
    std::optional<Ipv4Endpoint> heardFrom_;
};

}  // namespace talvo::sim
