#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/ipv4.h"
#include "platform/wake_signal.h"

namespace talvo {

// A thin IPv4 UDP socket. Not copyable; closes on destruction.
class UdpSocket {
  public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;

    bool open();
    // Binds to any local address (or `address`) and `port`; false when the port is taken.
    bool bind(std::uint16_t port, std::uint32_t address = 0);
    std::uint16_t boundPort() const;

    // Sends one datagram; the result is the byte count or -1.
    long sendTo(const Ipv4Endpoint& to, const void* data, std::size_t length);
    static constexpr long kTimedOut = -2;
    static constexpr long kTruncated = -3;
    // Receives one datagram of at most `capacity` bytes. timeoutMs < 0 waits for ever.
    // Returns the length, 0 for an empty datagram, -1 on error or after close(), -2 on timeout,
    // kTruncated for a datagram longer than `capacity` (it is dropped, never handed on cut).
    long receiveFrom(void* buffer, std::size_t capacity, Ipv4Endpoint& from, int timeoutMs = -1);
    // Wakes a blocked receiver and releases the socket.
    void close();
    int fd() const { return fd_.load(); }

  private:
    // Atomic: one thread may close the socket while another sends or waits on it.
    std::atomic<int> fd_{-1};
};

// Waits until one of `sockets` has a datagram waiting (or an error to report), at most
// `timeoutMs` (< 0: for ever); `ready[i]` then tells whether `sockets[i]` has. Closed sockets
// are never ready, and sockets past the first kMaxWaitedSockets are not waited for. With
// `wake`, a signal given to it ends the wait too (and is cleared). False when the time ran out
// or the wait failed; true when a socket is ready or the wait was woken.
inline constexpr std::size_t kMaxWaitedSockets = 8;
bool waitForDatagrams(std::span<UdpSocket* const> sockets, std::span<bool> ready, int timeoutMs,
                      WakeSignal* wake = nullptr);

// The first IPv4 address the local host name resolves to, as dotted text ("127.0.0.1" when
// the lookup finds none).
std::string localHostAddress();

}  // namespace talvo
