#pragma once

#include <chrono>
#include <cstddef>

namespace talvo {

// Counts the 10-ms frames falling due on the monotonic clock, for a loop that has no sound card
// to pace it and wakes when it likes: each take() hands out the frames due since the last one.
// After a long stall (the process was stopped) it counts afresh instead of handing out the
// whole gap at once.
class FrameTicker {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kFrame = std::chrono::milliseconds(10);
    static constexpr std::size_t kMaxFrames = 50;

    void restart(Clock::time_point now) {
        start_ = now;
        taken_ = 0;
    }

    std::size_t take(Clock::time_point now) {
        auto due = static_cast<std::size_t>((now - start_) / kFrame);
        if (due < taken_) return 0;
        if (due - taken_ > kMaxFrames) {
            restart(now);
            return 0;
        }
        std::size_t frames = due - taken_;
        taken_ = due;
        return frames;
    }

  private:
    Clock::time_point start_{};
    std::size_t taken_ = 0;
};

}  // namespace talvo
