#pragma once

#include <poll.h>
#include <signal.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/udp_socket.h"
#include "sim/datagram_service.h"
#include "sim/network_impairment.h"

namespace talvo::sim {

// One poll loop over every UDP socket of the operator; each socket belongs to one service.
class OperatorServer {
  public:
    OperatorServer();
    ~OperatorServer();
    OperatorServer(const OperatorServer&) = delete;
    OperatorServer& operator=(const OperatorServer&) = delete;

    // Binds a socket on `local` for `service`. False, with the system's reason in `error`,
    // when the endpoint cannot be bound (or is already bound here). Port 0 lets the system
    // pick a free port; `bound` (when given) receives the endpoint actually bound.
    bool bind(const Ipv4Endpoint& local, DatagramService& service, std::string& error,
              Ipv4Endpoint* bound = nullptr);
    // Closes the socket bound on `local`; its port is free again at once. Safe from inside a
    // service's handler, even that socket's own: the socket gets no more datagrams, and its
    // entry goes once the round is over.
    void release(const Ipv4Endpoint& local);
    bool serves(const Ipv4Endpoint& local) const;
    std::size_t socketCount() const { return sockets_.size(); }
    // The socket bound on `local`, to send from; nullptr when there is none.
    DatagramSink* sinkFor(const Ipv4Endpoint& local);

    // From now on every datagram received or sent goes through a bad network first.
    void impair(const ImpairmentPlan& plan);

    // Waits at most `timeoutMs` (-1: without limit) and hands every waiting datagram to its
    // service. With `waitMask`, the wait runs with that signal mask (so blocked termination
    // signals are taken only while waiting). Returns the number of datagrams handled, or -1
    // when a signal ended the wait.
    int pollOnce(int timeoutMs, const sigset_t* waitMask = nullptr);

  private:
    struct BoundSocket;
    using Clock = std::chrono::steady_clock;
    // A datagram the bad network holds back: received ones go to their service when due,
    // sent ones leave from their socket.
    struct Held {
        Direction direction;
        Ipv4Endpoint local;
        Ipv4Endpoint peer;
        std::vector<std::uint8_t> data;
    };

    int drain(BoundSocket& socket);
    void closeReleased();
    BoundSocket* boundOn(const Ipv4Endpoint& local);
    void receiveImpaired(BoundSocket& socket, const Ipv4Endpoint& from, std::size_t size);
    void sendImpaired(BoundSocket& socket, const Ipv4Endpoint& to, const std::uint8_t* data,
                      std::size_t size);
    int msUntilHeld() const;
    int releaseHeld();

    std::vector<std::unique_ptr<BoundSocket>> sockets_;
    std::vector<pollfd> pollFds_;
    std::vector<std::uint8_t> buffer_;
    bool polling_ = false;
    std::unique_ptr<NetworkImpairment> impairment_;
    std::multimap<Clock::time_point, Held> held_;  // equal times keep their order
};

}  // namespace talvo::sim
