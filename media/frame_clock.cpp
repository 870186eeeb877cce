#include "media/frame_clock.h"

#include <thread>

namespace talvo {

void FrameClock::waitSteps(std::uint64_t n) {
    steps_ += n;
    Clock::time_point due = start_ + step_ * static_cast<Clock::rep>(steps_);
    Clock::time_point now = Clock::now();
    if (now - due > kMaxLag) {
        start_ = now;
        steps_ = 0;
        return;
    }
    std::this_thread::sleep_until(due);
}

void FrameClock::takeStep() {
    ++steps_;
    Clock::time_point now = Clock::now();
    if (now - (start_ + step_ * static_cast<Clock::rep>(steps_)) > kMaxLag) {
        start_ = now;
        steps_ = 0;
    }
}

}  // namespace talvo
