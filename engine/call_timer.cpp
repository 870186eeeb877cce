/*
 * Shows a call's running talk time from a thread of its own. start stops any earlier thread and
 * launches run, which wakes on each 999 ms tick and hands formatted elapsed time to the callback
 * until stop clears running_ under the mutex and notifies.
 */
#include "engine/call_timer.h"

#include <chrono>

#include "platform/process_clock.h"
#include "platform/thread_name.h"
#include "records/call_log_store.h"

namespace talvo {
namespace {
constexpr auto kTick = std::chrono::milliseconds(999);
}

// Whole seconds only, so 61500 ms becomes 61.
std::string CallTimer::format(long elapsedMs) {
    return formatTalkTime(elapsedMs / 1000);
}

void CallTimer::start(long startTicksMs) {
    stop();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        running_ = true;
    }
    thread_ = std::thread([this, startTicksMs] { run(startTicksMs); });
}

void CallTimer::stop() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        running_ = false;
    }
    wake_.notify_all();
    // The join is skipped when stop runs on the timer thread itself, which a thread cannot join.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void CallTimer::run(long startTicksMs) {
    nameThisThread("call-timer");
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, kTick, [this] { return !running_; })) {
        // The lock is released around the callback, so stop can take the mutex meanwhile.
        lock.unlock();
        show_(format(processClockMs() - startTicksMs));
        lock.lock();
    }
}

}  // namespace talvo
