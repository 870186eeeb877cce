#pragma once

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <optional>

// What the calling thread spends on a piece of work: its own CPU time (CLOCK_THREAD_CPUTIME_ID,
// so other work on the machine does not count), and the instructions it retired, where the
// processor's counters can be read (perf_event_open; often not in a virtual machine).
namespace talvo::bench {

struct Cost {
    double cpuMs = 0;
    std::optional<double> instructions;
};

class ThreadCost {
  public:
    ThreadCost() {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        counter_ = static_cast<int>(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~ThreadCost() {
        if (counter_ >= 0) ::close(counter_);
    }
    ThreadCost(const ThreadCost&) = delete;
    ThreadCost& operator=(const ThreadCost&) = delete;

    void start() {
        if (counter_ >= 0) {
            ::ioctl(counter_, PERF_EVENT_IOC_RESET, 0);
            ::ioctl(counter_, PERF_EVENT_IOC_ENABLE, 0);
        }
        startMs_ = threadMs();
    }
    Cost stop() {
        Cost cost;
        cost.cpuMs = threadMs() - startMs_;
        if (counter_ >= 0) {
            ::ioctl(counter_, PERF_EVENT_IOC_DISABLE, 0);
            std::uint64_t count = 0;
            if (::read(counter_, &count, sizeof count) == sizeof count)
                cost.instructions = static_cast<double>(count);
        }
        return cost;
    }

  private:
    static double threadMs() {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }

    int counter_ = -1;
    double startMs_ = 0;
};

}  // namespace talvo::bench
