/*
 * Wraps one IPv4 UDP descriptor in an atomic, as TcpSocket does, so one thread may close it while
 * another sends or waits. receiveFrom bounds its wait with poll and rejects any datagram larger
 * than the buffer. waitForDatagrams polls up to kMaxWaitedSockets sockets, plus an optional
 * WakeSignal, in one call. localHostAddress resolves the host's own name.
 */
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/socket_address.h"

namespace talvo {

UdpSocket::~UdpSocket() {
    close();
}

// Leaves the source at -1 so that only one object owns the descriptor.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept : fd_(other.fd_.exchange(-1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_.exchange(-1);
    }
    return *this;
}

bool UdpSocket::open() {
    close();
    // Blocking; any earlier descriptor was closed just above.
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return fd_ >= 0;
}

bool UdpSocket::bind(std::uint16_t port, std::uint32_t address) {
    int fd = fd_;
    if (fd < 0) return false;
    // Address 0 is INADDR_ANY, and port 0 lets the system pick a port.
    sockaddr_in sa = toSockaddr({address, port});
    return ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

std::uint16_t UdpSocket::boundPort() const {
    return boundPortOf(fd_);
}

long UdpSocket::sendTo(const Ipv4Endpoint& to, const void* data, std::size_t length) {
    int fd = fd_;
    if (fd < 0) return -1;
    sockaddr_in sa = toSockaddr(to);
    // MSG_NOSIGNAL keeps a send error from raising SIGPIPE.
    return ::sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

long UdpSocket::receiveFrom(void* buffer, std::size_t capacity, Ipv4Endpoint& from, int timeoutMs) {
    int fd = fd_;
    if (fd < 0) return -1;
    if (timeoutMs >= 0) {
        pollfd pfd{fd, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&pfd, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        // -2 is kTimedOut.
        if (ready == 0) return -2;
        if (ready < 0) return -1;
    }
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    ssize_t n;
    do {
        // MSG_TRUNC makes the kernel report the datagram's whole length, so a datagram cut to
        // the buffer is told apart from one that fits.
        n = ::recvfrom(fd, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &len);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    // The datagram has already been consumed, so it is lost, and `from` is left untouched.
    if (static_cast<std::size_t>(n) > capacity) return kTruncated;
    from = fromSockaddr(sa);
    return static_cast<long>(n);
}

void UdpSocket::close() {
    int fd = fd_.exchange(-1);
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

bool waitForDatagrams(std::span<UdpSocket* const> sockets, std::span<bool> ready, int timeoutMs,
                      WakeSignal* wake) {
    // Sockets or ready slots beyond the shorter of the two spans are ignored.
    std::size_t count = std::min({sockets.size(), ready.size(), kMaxWaitedSockets});
    // Every slot is reset, including those past `count`.
    std::fill(ready.begin(), ready.end(), false);
    // One extra slot holds the wake descriptor after the sockets.
    pollfd fds[kMaxWaitedSockets + 1];
    for (std::size_t i = 0; i < count; ++i) {
        // A negative descriptor (a closed socket) is left out of the wait by poll itself.
        fds[i] = {sockets[i]->fd(), POLLIN, 0};
    }
    // Without a wake signal, the -1 makes poll skip that slot.
    fds[count] = {wake ? wake->fd() : -1, POLLIN, 0};
    int n;
    do {
        n = ::poll(fds, count + 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    // A result of 0 means the time ran out; a negative one means the wait failed.
    if (n <= 0) return false;
    // revents also carries POLLERR or POLLHUP, so a pending error marks a socket ready too.
    for (std::size_t i = 0; i < count; ++i) ready[i] = fds[i].fd >= 0 && fds[i].revents != 0;
    if (wake && fds[count].revents != 0) wake->clear();
    return true;
}

std::string localHostAddress() {
    char name[256] = {};
    // One byte short of the buffer, so the zeroed last byte still ends a truncated name.
    if (::gethostname(name, sizeof name - 1) != 0) return "127.0.0.1";
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &result) != 0 || !result) return "127.0.0.1";
    char text[INET_ADDRSTRLEN] = {};
    // Only the first address returned is used.
    auto* sa = reinterpret_cast<sockaddr_in*>(result->ai_addr);
    ::inet_ntop(AF_INET, &sa->sin_addr, text, sizeof text);
    ::freeaddrinfo(result);
    return text;
}

}  // namespace talvo
