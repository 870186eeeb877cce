/*
 * Samples a process through /proc and turns two samples into rates. readProcess snapshots each
 * thread's name, run time and voluntary switch count, plus the process's resident and peak memory,
 * stamped with a steady-clock time. loadBetween subtracts an earlier snapshot from a later one,
 * matching threads by id, and printLoad formats the result. Both snapshots must come from the same
 * pid and be passed in the order taken.
 */
#include "bench/process_load.h"

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace talvo::bench {
namespace {

// Empty when the file cannot be opened, as for a thread that exited between the directory scan and
// this read.
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The number after `key` in a /proc status file, or 0.
long statusField(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // A prefix match at the start of the line; atol skips the blanks after the key and stops
        // at a unit such as kB.
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    }
    return 0;
}

}  // namespace

ProcessReading readProcess(pid_t pid) {
    ProcessReading reading;
    reading.atSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const std::string base = "/proc/" + std::to_string(pid);
    if (DIR* tasks = ::opendir((base + "/task").c_str())) {
        while (dirent* entry = ::readdir(tasks)) {
            if (entry->d_name[0] == '.') continue;
            const std::string task = base + "/task/" + entry->d_name;
            ThreadLoad load;
            load.name = firstLine(task + "/comm");
            std::istringstream schedstat(firstLine(task + "/schedstat"));
            double runNs = 0;
            // The first schedstat field is time on the CPU in nanoseconds; an unreadable file
            // leaves 0.
            schedstat >> runNs;
            load.cpuSeconds = runNs / 1e9;
            load.sleeps = statusField(task + "/status", "voluntary_ctxt_switches:");
            reading.threads[static_cast<pid_t>(std::atol(entry->d_name))] = load;
        }
        ::closedir(tasks);
    }
    reading.residentKb = statusField(base + "/status", "VmRSS:");
    reading.peakKb = statusField(base + "/status", "VmHWM:");
    return reading;
}

LoadFigures loadBetween(const ProcessReading& before, const ProcessReading& after) {
    LoadFigures figures;
    const double seconds = after.atSeconds - before.atSeconds;
    // Readings passed in the wrong order, or taken at the same instant, would divide by zero or a
    // negative span, so all zeros come back.
    if (seconds <= 0) return figures;
    int order = 0;
    for (const auto& [tid, now] : after.threads) {
        ThreadLoad then;
        if (auto it = before.threads.find(tid); it != before.threads.end()) then = it->second;
        LoadFigures thread;
        // Over 2 s, 0.01 s more CPU gives 0.5 %, and 30 more sleeps give 15 wake-ups a second.
        thread.cpuPercent = (now.cpuSeconds - then.cpuSeconds) / seconds * 100;
        thread.wakeupsPerSecond = static_cast<double>(now.sleeps - then.sleeps) / seconds;
        figures.cpuPercent += thread.cpuPercent;
        figures.wakeupsPerSecond += thread.wakeupsPerSecond;
        char key[64];
        // The map iterates in thread-id order, so numbering in that order keeps same-named threads
        // apart and the printed list sorted.
        std::snprintf(key, sizeof key, "%02d %s", ++order, now.name.c_str());
        figures.byThread[key] = thread;
    }
    figures.residentKb = after.residentKb;
    figures.peakKb = after.peakKb;
    return figures;
}

double machineLoad() {
    std::istringstream in(firstLine("/proc/loadavg"));
    double load = 0;
    in >> load;
    return load;
}

void printLoad(const char* name, const LoadFigures& figures, bool threads) {
    std::printf(
        "  %-34s cpu %6.3f %% of a core   wake-ups %6.1f/s   resident %5.1f MB "
        "(peak %5.1f MB)\n",
        name, figures.cpuPercent, figures.wakeupsPerSecond,
        static_cast<double>(figures.residentKb) / 1024, static_cast<double>(figures.peakKb) / 1024);
    if (!threads) return;
    for (const auto& [thread, load] : figures.byThread)
        std::printf("      thread %-22s cpu %6.3f %%   wake-ups %6.1f/s\n", thread.c_str(),
                    load.cpuPercent, load.wakeupsPerSecond);
}

}  // namespace talvo::bench
