#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace talvo::test {

// A program started by a test, with its standard input and output on pipes (standard error
// goes where the test's own goes). Its output is read continuously on a thread of its own, so
// a chatty program never blocks on a full pipe. Destruction stops it and reaps it.
class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` (a path) with `args` after the program name, in the test's environment
    // plus `extraEnvironment` ("NAME=value", replacing a variable of the same name). The child
    // gets SIGTERM should the test process die. False when the program could not be started;
    // a program that cannot be executed ends at once with exit code 127.
    bool start(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnvironment = {});
    // For the next start(): the program runs as this user and group (the test must be root),
    // and in this working directory.
    void runAs(uid_t uid, gid_t gid) { runAs_ = std::make_pair(uid, gid); }
    void runIn(std::string directory) { directory_ = std::move(directory); }

    // The next output line, after those already returned, that `match` accepts; lines before
    // it are passed over. nullopt when `timeout` passes or the output ends first.
    std::optional<std::string> waitForLine(const std::function<bool(const std::string&)>& match,
                                           std::chrono::milliseconds timeout);
    // The same for the next line that contains `substring`.
    std::optional<std::string> waitForLine(std::string_view substring,
                                           std::chrono::milliseconds timeout);
    // Every output line read so far (also those passed over), for failure messages.
    std::vector<std::string> lines() const;

    // Writes `line` and a line feed to the program's input. False when it has gone away.
    bool writeLine(std::string_view line);
    void closeInput();

    // Waits for the program to end by itself; its exit code (128 + signal number when a
    // signal ended it), or nullopt when it is still running after `timeout`.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // Sends SIGTERM, then SIGKILL when it has not ended after `grace`, and reaps it. Returns
    // the exit code as waitForExit(), or -1 when no program was running.
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

    bool running() const { return pid_ > 0 && !exitCode_; }
    pid_t pid() const { return pid_; }

  private:
    void readOutput(int fd);
    bool reap(bool block);

    std::optional<std::pair<uid_t, gid_t>> runAs_;
    std::string directory_;
    pid_t pid_ = -1;
    int input_ = -1;
    std::optional<int> exitCode_;
    std::thread reader_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::size_t cursor_ = 0;
    bool outputEnded_ = false;
};

}  // namespace talvo::test
