/*
 * Advancing checks the lag: more than 500 ms behind restarts counting from now, and waitSteps then
 * returns without sleeping.
 */
#include "media/frame_clock.h"

#include <thread>

namespace talvo {

void FrameClock::waitSteps(std::uint64_t n) {
    if (advance(n)) std::this_thread::sleep_until(endOfStep(steps_));
}

bool FrameClock::advance(std::uint64_t n) {
    steps_ += n;
    Clock::time_point now = Clock::now();
    if (now - endOfStep(steps_) <= kMaxLag) return true;
    start_ = now;
    steps_ = 0;
    return false;
}

}  // namespace talvo
