/*
 * Records each screen call as a "kind: text" line in a mutex-guarded list and wakes waiters
 * through a condition variable, so a test thread can block until a line has appeared a given
 * number of times.
 */
#include "tests/support/recording_screen.h"

#include <algorithm>

namespace talvo::test {

void RecordingScreen::add(std::string_view what, std::string_view text) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        lines_.push_back(std::string(what) + ": " + std::string(text));
    }
    // Notifying after the guard is released lets woken waiters take the mutex at once; they
    // re-count under the lock, so no line is missed.
    changed_.notify_all();
}

bool RecordingScreen::waitFor(const std::string& line, std::chrono::milliseconds timeout) {
    return waitForTimes(line, 1, timeout);
}

bool RecordingScreen::waitForTimes(const std::string& line, long times,
                                   std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked before any sleep, so lines shown earlier count; on timeout wait_for
    // returns the predicate's last value.
    return changed_.wait_for(
        lock, timeout, [&] { return std::count(lines_.begin(), lines_.end(), line) >= times; });
}

std::vector<std::string> RecordingScreen::lines() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return lines_;
}

bool RecordingScreen::has(const std::string& line) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

}  // namespace talvo::test
