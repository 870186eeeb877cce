#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

// The operator's one-shot timers (a ringing test number that answers later, an IVR prompt
// paced packet by packet, a finished call forgotten after a while). Everything runs on the
// operator's one thread: the socket loop waits at most until the next timer is due and runs
// it after the datagrams it got.
namespace talvo::sim {

class TimerQueue {
  public:
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<std::int64_t()>;
    using Action = std::function<void()>;
    using Id = std::uint64_t;

    // A steady clock in milliseconds.
    static std::int64_t steadyMilliseconds();

    explicit TimerQueue(Clock clock = steadyMilliseconds) : clock_(std::move(clock)) {}

    // Runs `action` once, `delayMs` from now. The id stays unique for the life of the queue.
    Id after(std::int64_t delayMs, Action action);
    // Forgets a timer that has not run yet; an id that ran or never existed is ignored.
    void cancel(Id id);

    // Milliseconds until the next timer is due (0 when one is already due), -1 when none is set.
    int msUntilNext() const;
    // Runs the timers due now, earliest first. Timers that these set run at a later call, even
    // when they are due at once, so a timer that sets itself again cannot hold the loop.
    void runDue();

    std::size_t pending() const { return byDeadline_.size(); }

  private:
    using Key = std::pair<std::int64_t, Id>;

    Clock clock_;
    Id nextId_ = 1;
    std::map<Key, Action> byDeadline_;
    std::map<Id, std::int64_t> deadlineOf_;
};

}  // namespace talvo::sim
