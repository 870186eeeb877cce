#pragma once

#include <optional>
#include <string>

#include "sip/message_ids.h"

namespace talvo {

// A BYE or CANCEL sent again on the timers of a request that is not an INVITE: after T1, then
// at doubling intervals up to T2, until a final answer names it or 64 T1 have passed. The two
// copies that go out at once are the caller's; this keeps the later ones. One request at a
// time: starting another replaces the first.
class RequestRetransmission {
  public:
    static constexpr long kT1Ms = 500;
    static constexpr long kT2Ms = 4000;
    static constexpr long kTimeoutMs = 64 * kT1Ms;

    // `message` went out at `nowMs`.
    void start(std::string message, long nowMs);
    // The message when a copy is due at `nowMs` (the next one is then scheduled); nullptr
    // when none is due or the request has timed out.
    const std::string* due(long nowMs);
    // Milliseconds until the next copy is due (0 when overdue); nullopt when nothing is pending.
    std::optional<long> msUntilDue(long nowMs) const;
    // True, and the retransmission ends, when `answer` is a final answer to the pending
    // request (same Call-ID, CSeq number and method).
    bool answeredBy(const MessageIds& answer, int status);
    bool pending() const { return pending_; }
    void stop() { pending_ = false; }

  private:
    std::string message_;
    MessageIds ids_;
    long nextAtMs_ = 0;
    long intervalMs_ = kT1Ms;
    long giveUpAtMs_ = 0;
    bool pending_ = false;
};

}  // namespace talvo
