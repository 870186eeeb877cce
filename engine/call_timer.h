#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace talvo {

// The call duration display: from connection on, every 999 ms shows the time elapsed since
// the start reading as "%d:%02d " (minutes, two-digit seconds, one blank). Runs on a thread
// of its own and touches nothing of the engine but the callback.
class CallTimer {
  public:
    using Show = std::function<void(const std::string&)>;

    explicit CallTimer(Show show) : show_(std::move(show)) {}
    ~CallTimer() { stop(); }
    CallTimer(const CallTimer&) = delete;
    CallTimer& operator=(const CallTimer&) = delete;

    void start(long startTicksMs);
    // Ends the display; the last value shown stays. Safe to call when not running.
    void stop();

    // The text shown for `elapsedMs`. The process clock never runs backwards, so only a
    // negative reading (which cannot happen) shows 0:00; long calls keep counting.
    static std::string format(long elapsedMs);

  private:
    void run(long startTicksMs);

    Show show_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = false;
    std::thread thread_;
};

}  // namespace talvo
