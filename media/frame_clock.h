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
    void waitNextStep() { waitSteps(1); }
    // Sleeps until the end of the `n`th step from now (a loop that works in larger strides).
    void waitSteps(std::uint64_t n);
    // For a loop that also waits for something else: when the current step ends, and, once
    // that time has come, counting it as passed.
    Clock::time_point stepEnd() const { return endOfStep(steps_ + 1); }
    void takeStep() { advance(1); }
    // Counts afresh from now, as a loop that takes up the clock after a pause does.
    void restart() {
        start_ = Clock::now();
        steps_ = 0;
    }

  private:
    Clock::time_point endOfStep(std::uint64_t step) const {
        return start_ + step_ * static_cast<Clock::rep>(step);
    }
    // Counts `n` more steps; false when their end lies too far back, and counting starts
    // afresh from now.
    bool advance(std::uint64_t n);

    Clock::duration step_;
    Clock::time_point start_;
    std::uint64_t steps_ = 0;
};

}  // namespace talvo
