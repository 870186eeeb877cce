#include "platform/wake_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#ifdef __linux__
#include <sys/eventfd.h>
#endif

namespace talvo {

WakeSignal::WakeSignal() {
#ifdef __linux__
    readFd_ = writeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
#else
    int fds[2];
    if (::pipe(fds) == 0) {
        for (int fd : fds) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        readFd_ = fds[0];
        writeFd_ = fds[1];
    }
#endif
}

WakeSignal::~WakeSignal() {
    if (writeFd_ >= 0 && writeFd_ != readFd_) ::close(writeFd_);
    if (readFd_ >= 0) ::close(readFd_);
}

void WakeSignal::signal() {
    if (writeFd_ < 0) return;
#ifdef __linux__
    std::uint64_t one = 1;
#else
    std::uint8_t one = 1;
#endif
    // A full pipe or an eventfd at its limit is signalled already: the write may fail.
    ssize_t n;
    do {
        n = ::write(writeFd_, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
}

void WakeSignal::clear() {
    if (readFd_ < 0) return;
    std::uint64_t drained[8];
    ssize_t n;
    do {
        n = ::read(readFd_, drained, sizeof drained);
        // An eventfd is emptied by one read; a pipe until it has no more bytes.
    } while ((n < 0 && errno == EINTR) || n == static_cast<ssize_t>(sizeof drained));
}

bool WakeSignal::wait(int timeoutMs) {
    pollfd pfd{readFd_, POLLIN, 0};
    int n;
    do {
        n = ::poll(&pfd, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    clear();
    return true;
}

}  // namespace talvo
