/*
 * Wraps one IPv4 TCP descriptor held in an atomic, so one thread may close it while another sends
 * or waits. Connecting runs non-blocking in 100 ms poll steps and then switches the socket back to
 * blocking. sendAll and receive bound their waits with poll when given a timeout. Operations copy
 * the descriptor into a local and stop when it is negative, and close() swaps in -1 before
 * releasing it so that only one caller closes it.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/socket_address.h"

namespace talvo {
namespace {

// 1 ready, 0 timed out, -1 error.
int waitFor(int fd, short events, int timeoutMs) {
    pollfd pfd{fd, events, 0};
    int ready;
    do {
        // When a signal interrupts poll, the retry waits the full timeout again.
        ready = ::poll(&pfd, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready < 0 ? -1 : (ready == 0 ? 0 : 1);
}

}  // namespace

TcpSocket::~TcpSocket() {
    close();
}

// The source is left at -1, so only this object closes the descriptor.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept : fd_(other.fd_.exchange(-1)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_.exchange(-1);
    }
    return *this;
}

bool TcpSocket::connect(const Ipv4Endpoint& to, int timeoutMs,
                        const std::atomic<bool>* keepTrying) {
    // Any earlier connection is closed first, even when this attempt then fails.
    close();
    // Non-blocking, so connect returns at once with EINPROGRESS and the wait below can be cut
    // short.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    sockaddr_in sa = toSockaddr(to);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    // Waits in short steps, so that a caller who stops wanting the connection is not held.
    constexpr int kStepMs = 100;
    // Any error other than EINPROGRESS skips the wait and fails the connect.
    const bool pending = !connected && errno == EINPROGRESS;
    int ready = 0;
    // Example: a timeoutMs of 250 waits 100, 100 and then 50 ms; a negative timeout repeats 100 ms
    // steps until the socket is ready or keepTrying turns false.
    for (int waited = 0; pending && ready == 0 && (timeoutMs < 0 || waited < timeoutMs);
         waited += kStepMs) {
        if (keepTrying && !*keepTrying) break;
        ready =
            waitFor(fd, POLLOUT, timeoutMs < 0 ? kStepMs : std::min(kStepMs, timeoutMs - waited));
    }
    // A writable socket means the attempt has ended; SO_ERROR tells whether it succeeded or was
    // refused.
    if (!connected && ready == 1) {
        int error = 0;
        socklen_t len = sizeof error;
        connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
    }
    if (!connected) {
        ::close(fd);
        return false;
    }
    // Blocking from here on; waits are bounded by poll where asked.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The descriptor is stored only once the connection is made, so a failure leaves the socket
    // closed.
    fd_ = fd;
    return true;
}

bool TcpSocket::listen(const Ipv4Endpoint& at, int backlog) {
    close();
    // Blocking; accept bounds its wait with poll instead.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa = toSockaddr(at);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(fd, backlog) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

std::uint16_t TcpSocket::boundPort() const {
    return boundPortOf(fd_);
}

TcpSocket TcpSocket::accept(Ipv4Endpoint& from, int timeoutMs) {
    int fd = fd_;
    // A negative timeoutMs makes poll wait for ever; a timeout and an error both give an unopened
    // socket.
    if (fd < 0 || waitFor(fd, POLLIN, timeoutMs) != 1) return TcpSocket();
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // The accepted socket is blocking and carries close-on-exec.
    int client = ::accept4(fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
    if (client < 0) return TcpSocket();
    from = fromSockaddr(sa);
    return TcpSocket(client);
}

bool TcpSocket::sendAll(const void* data, std::size_t length, int timeoutMs) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (length > 0) {
        // Read again on each pass, so a close() from another thread ends the loop.
        int fd = fd_;
        if (fd < 0) return false;
        int flags = MSG_NOSIGNAL;
        if (timeoutMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The remaining time is clamped at 0, so a deadline that has passed still polls once
            // without sleeping.
            int ready = waitFor(fd, POLLOUT, static_cast<int>(std::max<long>(left.count(), 0)));
            if (ready == 0) {
                errno = ETIMEDOUT;
                return false;
            }
            if (ready < 0) return false;
            flags |= MSG_DONTWAIT;  // what fits now; the rest after the next wait
        }
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE.
        ssize_t n = ::send(fd, bytes, length, flags);
        // After a poll, EAGAIN means the buffer filled again; the loop then waits once more.
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // A zero result also fails, so the loop cannot spin without progress.
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

long TcpSocket::receive(void* buffer, std::size_t capacity, int timeoutMs) {
    int fd = fd_;
    if (fd < 0) return -1;
    if (timeoutMs >= 0) {
        int ready = waitFor(fd, POLLIN, timeoutMs);
        if (ready == 0) return kTimedOut;
        if (ready < 0) return -1;
    }
    ssize_t n;
    do {
        // recv returns 0 when the peer has closed, and that value is passed on unchanged.
        n = ::recv(fd, buffer, capacity, 0);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<long>(n);
}

void TcpSocket::shutdown() {
    int fd = fd_;
    // Only shuts the connection down; the descriptor stays owned until close().
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void TcpSocket::close() {
    // The exchange lets only one of several concurrent callers close the descriptor.
    int fd = fd_.exchange(-1);
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

}  // namespace talvo
