/*
 * Keeps one-shot timers in two maps that always hold the same timers: by (deadline, id) to run
 * them in due order, and by id to cancel them.
 */
#include "sim/timer_queue.h"

#include <chrono>
#include <limits>

namespace talvo::sim {

std::int64_t TimerQueue::steadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TimerQueue::Id TimerQueue::after(std::int64_t delayMs, Action action) {
    const Id id = nextId_++;
    // A negative delay counts as zero.
    const std::int64_t deadline = clock_() + (delayMs > 0 ? delayMs : 0);
    byDeadline_.emplace(Key{deadline, id}, std::move(action));
    deadlineOf_.emplace(id, deadline);
    return id;
}

void TimerQueue::cancel(Id id) {
    auto found = deadlineOf_.find(id);
    if (found == deadlineOf_.end()) return;
    byDeadline_.erase(Key{found->second, id});
    deadlineOf_.erase(found);
}

int TimerQueue::msUntilNext() const {
    if (byDeadline_.empty()) return -1;
    const std::int64_t wait = byDeadline_.begin()->first.first - clock_();
    if (wait <= 0) return 0;
    // Clamped so a far deadline still fits an int wait.
    return wait > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                  : static_cast<int>(wait);
}

void TimerQueue::runDue() {
    const std::int64_t now = clock_();
    // Ids from here on belong to timers set by the actions below, and are skipped: with nextId_ at
    // 7, an action setting a zero-delay timer gets id 7, which waits for the next call.
    const Id lastBefore = nextId_;
    for (auto next = byDeadline_.begin(); next != byDeadline_.end();) {
        if (next->first.first > now) break;
        if (next->first.second >= lastBefore) {
            ++next;
            continue;
        }
        Action action = std::move(next->second);
        deadlineOf_.erase(next->first.second);
        byDeadline_.erase(next);
        action();
        // The action may have set or cancelled timers: look again from the start.
        next = byDeadline_.begin();
    }
}

}  // namespace talvo::sim
