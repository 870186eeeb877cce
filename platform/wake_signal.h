#pragma once

#include <atomic>

namespace talvo {

// A wake-up for a thread that sleeps in poll(): any thread may signal it, and a sleeper waits
// for it alone (wait) or beside its sockets (waitForDatagrams). Signals given while nobody
// waits are kept, and several fold into one, so a sleeper that looks at its work after the
// wake-up has been cleared never misses one given meanwhile. On Linux an eventfd; elsewhere a
// non-blocking pipe (the self-pipe trick).
class WakeSignal {
  public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread; never blocks.
    void signal();
    // Waits until signalled, at most `timeoutMs` (< 0: for ever), and clears the signal. True
    // when it was signalled.
    bool wait(int timeoutMs);
    // Clears a signal given so far (the sleeper, after poll() found fd() readable).
    void clear();
    // What poll() waits on: readable while signalled; -1 when none could be made (a wait then
    // only sleeps out its time).
    int fd() const { return readFd_; }

  private:
    int readFd_ = -1;
    int writeFd_ = -1;  // the same as readFd_ for an eventfd
};

}  // namespace talvo
