#include "sim/ivr_media.h"

namespace talvo::sim {
namespace {

// The events of a long session are not all worth keeping.
constexpr std::size_t kMaxEventsKept = 4096;

}  // namespace

void IvrMedia::onDatagram(const Datagram& in, DatagramSink&) {
    heardFrom_ = in.from;
    auto event = readTelephoneEvent(in.data, in.size);
    if (!event) return;
    trace_.note(describeTelephoneEvent(*event));
    if (events_.size() < kMaxEventsKept) events_.push_back(*event);
}

}  // namespace talvo::sim
