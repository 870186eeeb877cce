/*
 * Records sent directory requests in a ring of kKept slots and pairs each answer with the oldest
 * still-open request to the same server whose header the answer covers. Slots past the answer
 * window are freed only while an answer is being matched. sent() overwrites the slot at next_,
 * whether or not that slot is still open.
 */
#include "engine/directory_transactions.h"

#include "engine/directory_request.h"

namespace talvo {

void DirectoryTransactions::sent(const Ipv4Endpoint& server, int mode, long nowMs) {
    open_[next_] = Open{true, server, mode, nowMs};
    // Wraps after kKept requests, so the 17th request reuses the first request's slot.
    next_ = (next_ + 1) % kKept;
}

std::optional<int> DirectoryTransactions::answered(const Ipv4Endpoint& server, std::size_t length,
                                                   long nowMs) {
    Open* oldest = nullptr;
    for (Open& entry : open_) {
        if (!entry.used) continue;
        if (nowMs - entry.sentAtMs > kAnswerWindowMs) {
            entry.used = false;  // its time is up
            continue;
        }
        std::size_t header = entry.mode == 2 ? kMode2HeaderSize : kMode1HeaderSize;
        if (entry.server != server || length < header) continue;
        if (!oldest || entry.sentAtMs < oldest->sentAtMs) oldest = &entry;
    }
    if (!oldest) return std::nullopt;
    oldest->used = false;
    return oldest->mode;
}

}  // namespace talvo
