/*
 * Runs a test's program through fork and execve with its standard input and output on pipes,
 * collects the output as lines on a reader thread under mutex_, and stops and reaps the program.
 * start comes first. waitForLine then consumes lines through the shared cursor_, so each line is
 * returned at most once, and writeLine feeds the input. stop, also run by the destructor, ends the
 * child, closes the input and joins the reader.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace talvo::test {
namespace {

// An extra entry replaces every inherited variable with the same name (the text before the first
// '=') and is appended at the end: with extra {"PATH=/opt"}, the inherited PATH is left out.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> merged;
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text = *entry;
        bool replaced = false;
        for (const std::string& e : extra) replaced = replaced || nameOf(e) == nameOf(text);
        if (!replaced) merged.push_back(text);
    }
    merged.insert(merged.end(), extra.begin(), extra.end());
    return merged;
}

// The pointers point into `texts`, which must stay unchanged until execve; the trailing null ends
// the array as execve requires.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A death by signal maps as a shell reports it: SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

struct ChildSetting {
    const std::pair<uid_t, gid_t>* user;  // null: the test's own
    const char* directory;                // null: the test's own
};

// Only async-signal-safe calls between fork and exec: the test process has other threads.
[[noreturn]] void becomeChild(int input, int output, pid_t parent, char* const* argv,
                              char* const* envp, ChildSetting setting) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before prctl took effect; a changed parent pid catches that. The
    // dup2 copies on 0 and 1 lack O_CLOEXEC, so only they survive exec.
    if (::getppid() != parent) ::_exit(127);
    ::dup2(input, STDIN_FILENO);
    ::dup2(output, STDOUT_FILENO);
    // Groups are dropped before the user, since once setuid leaves root, setgid would be refused.
    if (setting.user && (::setgroups(0, nullptr) != 0 || ::setgid(setting.user->second) != 0 ||
                         ::setuid(setting.user->first) != 0))
        ::_exit(127);
    // The user's change drops the death signal; it is asked for again.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (setting.directory && ::chdir(setting.directory) != 0) ::_exit(127);
    // Exec keeps the signal mask inherited from the forking thread, so it is cleared; execve then
    // takes argv[0] as a path, with no PATH search.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

}  // namespace

ChildProcess::~ChildProcess() {
    stop();
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnvironment) {
    if (pid_ > 0) return false;
    // A program that ends early must not take the test with it when its input is written.
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> argvText = {program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<std::string> envText = mergedEnvironment(extraEnvironment);
    std::vector<char*> argv = pointersTo(argvText);
    std::vector<char*> envp = pointersTo(envText);
    int in[2];
    int out[2];
    // O_CLOEXEC keeps these descriptors out of the program and out of any program another thread
    // starts meanwhile.
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    // Taken before fork so that the child can compare getppid against it.
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    ChildSetting setting{runAs_ ? &*runAs_ : nullptr,
                         directory_.empty() ? nullptr : directory_.c_str()};
    // becomeChild never returns. The parent then closes the child's ends, so the reader sees end
    // of file once every holder of the output pipe has closed it.
    if (pid == 0) becomeChild(in[0], out[1], parent, argv.data(), envp.data(), setting);
    ::close(in[0]);
    ::close(out[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        return false;
    }
    pid_ = pid;
    input_ = in[1];
    exitCode_.reset();
    {
        // Reset under the lock because waitForLine and lines() read these fields from other
        // threads.
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
        cursor_ = 0;
        outputEnded_ = false;
    }
    reader_ = std::thread([this, fd = out[0]] { readOutput(fd); });
    return true;
}

void ChildProcess::readOutput(int fd) {
    std::string pending;
    char buffer[4096];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::lock_guard<std::mutex> lock(mutex_);
        // Only complete lines are split out; a partial line waits in pending for the next read.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            lines_.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        changed_.notify_all();
    }
    ::close(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    // An unterminated last line is still delivered once the output ends.
    if (!pending.empty()) lines_.push_back(pending);
    outputEnded_ = true;
    changed_.notify_all();
}

std::optional<std::string> ChildProcess::waitForLine(
    const std::function<bool(const std::string&)>& match, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        // Lines scanned without a match are passed over for good. match runs with mutex_ held, so
        // it must not call lines().
        for (; cursor_ < lines_.size(); ++cursor_) {
            if (match(lines_[cursor_])) return lines_[cursor_++];
        }
        if (outputEnded_) return std::nullopt;
        // Lines that arrive as the deadline passes are still scanned once; after that, wait_until
        // returns timeout at once and the loop ends.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout &&
            cursor_ == lines_.size())
            return std::nullopt;
    }
}

std::optional<std::string> ChildProcess::waitForLine(std::string_view substring,
                                                     std::chrono::milliseconds timeout) {
    std::string wanted(substring);
    return waitForLine(
        [&wanted](const std::string& line) { return line.find(wanted) != std::string::npos; },
        timeout);
}

std::vector<std::string> ChildProcess::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

bool ChildProcess::writeLine(std::string_view line) {
    if (input_ < 0) return false;
    std::string text = std::string(line) + "\n";
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(input_, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        // With SIGPIPE ignored, a program that has gone away shows up here as a failed write.
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

void ChildProcess::closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

bool ChildProcess::reap(bool block) {
    // Also returns true when no child was started or its exit code is already known. With WNOHANG,
    // a running child gives 0 and so false.
    if (pid_ <= 0 || exitCode_) return true;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done != pid_) return false;
    exitCode_ = exitCodeOf(status);
    return true;
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        // Polling every 10 ms can overrun the timeout by about that much.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exitCode_;
}

int ChildProcess::stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return -1;
    if (!exitCode_) {
        ::kill(pid_, SIGTERM);
        if (!waitForExit(grace)) {
            ::kill(pid_, SIGKILL);
            reap(true);
        }
    }
    closeInput();
    // The join waits until every process holding the output pipe has closed it.
    if (reader_.joinable()) reader_.join();
    int code = exitCode_.value_or(-1);
    pid_ = -1;
    return code;
}

}  // namespace talvo::test
