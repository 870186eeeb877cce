#pragma once

#include <chrono>
#include <cstdint>

namespace talvo {

// Paces a loop in fixed steps of real time, like a sound card's clock. Each step ends at
// start + n x step on the monotonic clock, so time spent working within a step, or a sleep that
// oversleeps, never adds up to drift. A loop that falls far behind (the process was stopped)
// starts counting afresh instead of rushing through the missed steps.
class FrameClock {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kMaxLag{500};

    explicit FrameClock(Clock::duration step) : step_(step), start_(Clock::now()) {}

    // Sleeps until the end of the current step.
    void waitNextStep();
    // Counts afresh from now, as a loop that takes up the clock after a pause does.
    void restart() {
        start_ = Clock::now();
        steps_ = 0;
    }

  private:
    Clock::duration step_;
    Clock::time_point start_;
    std::uint64_t steps_ = 0;
};

}  // namespace talvo
