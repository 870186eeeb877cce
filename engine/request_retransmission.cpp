/*
 * Keeps the later copies of one BYE or CANCEL: start arms the timers, due is polled to hand out
 * copies, msUntilDue says when to poll next, and answeredBy or the give-up time ends it.
 */
#include "engine/request_retransmission.h"

#include <algorithm>

namespace talvo {

void RequestRetransmission::start(std::string message, long nowMs) {
    ids_ = readMessageIds(message);
    message_ = std::move(message);
    intervalMs_ = kT1Ms;
    nextAtMs_ = nowMs + intervalMs_;
    giveUpAtMs_ = nowMs + kTimeoutMs;
    pending_ = true;
}

const std::string* RequestRetransmission::due(long nowMs) {
    if (!pending_) return nullptr;
    if (nowMs >= giveUpAtMs_) {
        pending_ = false;
        return nullptr;
    }
    if (nowMs < nextAtMs_) return nullptr;
    // The interval doubles before the next copy is scheduled. A request sent at 0 gets copies at
    // 500, 1500, 3500 and 7500, then every 4000, until 32000.
    intervalMs_ = std::min(intervalMs_ * 2, kT2Ms);
    nextAtMs_ = nowMs + intervalMs_;
    return &message_;
}

std::optional<long> RequestRetransmission::msUntilDue(long nowMs) const {
    if (!pending_) return std::nullopt;
    return std::max(0L, std::min(nextAtMs_, giveUpAtMs_) - nowMs);
}

bool RequestRetransmission::answeredBy(const MessageIds& answer, int status) {
    if (!pending_ || status < 200) return false;
    if (answer.callId != ids_.callId || answer.cseq != ids_.cseq || answer.method != ids_.method)
        return false;
    pending_ = false;
    return true;
}

}  // namespace talvo
