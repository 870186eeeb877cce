#include "records/running_phone_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

namespace talvo {
namespace {

constexpr const char* kWindowWord = "window";
constexpr const char* kConsoleWord = "console";
// The holder writes its line right after it took the lock; a start in between waits for it.
constexpr int kReadAttempts = 20;
constexpr auto kReadPause = std::chrono::milliseconds(25);

std::string readLine(int fd) {
    char buffer[64] = {};
    ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::optional<RunningPhone> parseHolder(const std::string& line) {
    std::istringstream in(line);
    long pid = 0;
    std::string word;
    if (!(in >> pid >> word) || pid <= 0) return std::nullopt;
    if (word != kWindowWord && word != kConsoleWord) return std::nullopt;
    return RunningPhone{static_cast<pid_t>(pid),
                        word == kWindowWord ? FrontEnd::Window : FrontEnd::Console};
}

RunningPhone readHolder(int fd) {
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        if (auto holder = parseHolder(readLine(fd))) return *holder;
        std::this_thread::sleep_for(kReadPause);
    }
    return RunningPhone{};
}

}  // namespace

RunningPhoneLock::RunningPhoneLock(const RecordFiles& files)
    : path_(files.pathOf(kRunningPhoneFile)) {}

RunningPhoneLock::~RunningPhoneLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<StartRefusal> RunningPhoneLock::acquire(FrontEnd frontEnd) {
    if (fd_ >= 0) return std::nullopt;
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        // Nothing to share without a directory; a lock file that is there but not ours may be
        // held by a phone this one cannot see.
        if (errno == ENOENT) return std::nullopt;
        return StartRefusal{std::nullopt, "Unable to open " + path_ + ": " + std::strerror(errno) +
                                              ". Another TALVO PHONE may be running with this "
                                              "account; the file must be yours before this one "
                                              "can start."};
    }
    int failure = 0;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        failure = errno;
        if (failure != EINTR) break;
        failure = 0;
    }
    if (failure != 0) {
        // A file system without locks cannot tell either; only a held lock stops the start.
        std::optional<StartRefusal> refusal;
        if (failure == EWOULDBLOCK) {
            RunningPhone holder = readHolder(fd);
            refusal = StartRefusal{holder, alreadyRunningText(holder)};
        }
        ::close(fd);
        return refusal;
    }
    // Should the line not be written, the lock still keeps other phones out; they only cannot
    // tell which one holds it.
    const std::string line = std::to_string(::getpid()) + " " +
                             (frontEnd == FrontEnd::Window ? kWindowWord : kConsoleWord) + "\n";
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, line.data(), line.size(), 0);
    fd_ = fd;
    return std::nullopt;
}

std::string alreadyRunningText(const RunningPhone& holder) {
    if (holder.pid <= 0) return "TALVO PHONE is already running with this account. Quit it first.";
    const char* where = holder.frontEnd == FrontEnd::Window ? "in a window" : "on a terminal";
    return std::string("TALVO PHONE is already running ") + where + " (process " +
           std::to_string(holder.pid) + ") with this account. Quit it there first.";
}

}  // namespace talvo
