#pragma once

#include <sys/types.h>

#include <map>
#include <string>

// What a running process costs the machine, from /proc: the CPU time of each of its threads
// (schedstat, in nanoseconds, not ticks), how often each went to sleep of its own accord (each
// such sleep ends in a wake-up), and its resident memory. Two readings make a rate over the
// time between them; threads that ended meanwhile are left out, threads that began count from
// zero.
namespace talvo::bench {

struct ThreadLoad {
    std::string name;
    double cpuSeconds = 0;
    long sleeps = 0;  // voluntary context switches
};

struct ProcessReading {
    double atSeconds = 0;  // monotonic clock
    std::map<pid_t, ThreadLoad> threads;
    long residentKb = 0;  // VmRSS
    long peakKb = 0;      // VmHWM
};

ProcessReading readProcess(pid_t pid);

struct LoadFigures {
    double cpuPercent = 0;  // of one core
    double wakeupsPerSecond = 0;
    long residentKb = 0;
    long peakKb = 0;
    std::map<std::string, LoadFigures> byThread;  // by thread name and order of start
};

LoadFigures loadBetween(const ProcessReading& before, const ProcessReading& after);

// The machine's load average over the last minute, as uptime prints it.
double machineLoad();

// "  NAME  cpu 0.123 % of a core  wake-ups 12.3/s  resident 7.7 MB (peak 8.0 MB)", then one
// line a thread when `threads`.
void printLoad(const char* name, const LoadFigures& figures, bool threads);

}  // namespace talvo::bench
