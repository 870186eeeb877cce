#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/ipv4.h"

namespace talvo {

// A thin IPv4 TCP socket: a client connection, or (listen/accept) a server's. Not copyable;
// closes on destruction. One thread may close() while another sends or waits on it.
class TcpSocket {
  public:
    TcpSocket() = default;
    explicit TcpSocket(int fd) : fd_(fd) {}
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;

    // Connects to `to`, giving up after `timeoutMs`; false when refused, unreachable or late,
    // or as soon as `keepTrying` (when given) turns false.
    bool connect(const Ipv4Endpoint& to, int timeoutMs,
                 const std::atomic<bool>* keepTrying = nullptr);
    // Listens on `at` (port 0: any free port); false when it cannot be bound.
    bool listen(const Ipv4Endpoint& at, int backlog = 8);
    std::uint16_t boundPort() const;
    // The next connection, or an unopened socket after `timeoutMs` (< 0 waits for ever) or on
    // error; `from` is the peer.
    TcpSocket accept(Ipv4Endpoint& from, int timeoutMs);

    // Sends every byte (short writes are continued); false on error or after close(). With
    // `timeoutMs` >= 0 it gives up (false, errno ETIMEDOUT) when the peer has not taken every
    // byte within that time: a peer that stops reading cannot hold the sender.
    bool sendAll(const void* data, std::size_t length, int timeoutMs = -1);
    static constexpr long kTimedOut = -2;
    // Receives at most `capacity` bytes. Returns the count, 0 when the peer closed, -1 on
    // error or after close(), kTimedOut when nothing came within `timeoutMs` (< 0: no limit).
    long receive(void* buffer, std::size_t capacity, int timeoutMs = -1);
    // Wakes a blocked receiver and releases the socket.
    void close();
    // Ends the connection both ways without releasing the socket: a sender or receiver blocked
    // on it returns at once, and the socket can be closed once they have let go of it.
    void shutdown();
    bool isOpen() const { return fd_.load() >= 0; }
    int fd() const { return fd_.load(); }

  private:
    std::atomic<int> fd_{-1};
};

}  // namespace talvo
