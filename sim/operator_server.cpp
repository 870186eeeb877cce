/*
 * Runs one poll loop over the operator's UDP sockets, each tied to one DatagramService that
 * handles its datagrams and replies through the same BoundSocket, which acts as its DatagramSink.
 * sockets_ and pollFds_ are parallel vectors that bind and closeReleased keep index-aligned.
 * pollOnce waits in ppoll, drains each readable socket up to a per-round cap, then delivers held
 * datagrams that are due. A socket released during a round is only marked and closed, and its
 * entries are erased after the round. Once impair is called, every datagram received or sent goes
 * through the impairment's decision, which delivers it zero or more times, each at once or after a
 * delay via held_.
 */
#include "sim/operator_server.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace talvo::sim {
namespace {

// Larger than any UDP payload, so no datagram is cut short.
constexpr std::size_t kReceiveBuffer = 65536;
// A busy socket must not starve the others.
constexpr int kMaxPerSocketAndRound = 32;

}  // namespace

// Sending goes through the owning server, so a service's replies pass through the impairment as
// well as its received datagrams.
struct OperatorServer::BoundSocket : DatagramSink {
    OperatorServer* server = nullptr;
    UdpSocket socket;
    Ipv4Endpoint local;
    DatagramService* service = nullptr;
    bool released = false;

    void send(const Ipv4Endpoint& to, const std::uint8_t* data, std::size_t size) override {
        if (server->impairment_) {
            server->sendImpaired(*this, to, data, size);
            return;
        }
        socket.sendTo(to, data, size);
    }
};

OperatorServer::OperatorServer() : buffer_(kReceiveBuffer) {}

OperatorServer::~OperatorServer() = default;

bool OperatorServer::bind(const Ipv4Endpoint& local, DatagramService& service, std::string& error,
                          Ipv4Endpoint* boundTo) {
    // Port 0 skips the duplicate check because the system picks a fresh port; an endpoint that was
    // released no longer counts as bound, so it can be bound again.
    if (local.port != 0 && serves(local)) {
        error = "already bound by this operator";
        return false;
    }
    auto bound = std::make_unique<BoundSocket>();
    if (!bound->socket.open() || !bound->socket.bind(local.port, local.address)) {
        error = std::strerror(errno);
        return false;
    }
    // With port 0 the real port is read back from the socket, so serves, sinkFor and release match
    // on the endpoint actually bound.
    bound->local = {local.address, local.port != 0 ? local.port : bound->socket.boundPort()};
    bound->server = this;
    bound->service = &service;
    if (boundTo) *boundTo = bound->local;
    // Pushed in the same order as the socket, so index i in pollFds_ and in sockets_ names the
    // same socket.
    pollFds_.push_back({bound->socket.fd(), POLLIN, 0});
    sockets_.push_back(std::move(bound));
    return true;
}

bool OperatorServer::serves(const Ipv4Endpoint& local) const {
    for (const auto& socket : sockets_)
        if (socket->local == local && !socket->released) return true;
    return false;
}

DatagramSink* OperatorServer::sinkFor(const Ipv4Endpoint& local) {
    for (auto& socket : sockets_)
        if (socket->local == local && !socket->released) return socket.get();
    return nullptr;
}

void OperatorServer::release(const Ipv4Endpoint& local) {
    for (auto& socket : sockets_) {
        if (socket->local != local || socket->released) continue;
        // Closed at once so that the port can be bound again in this very round; the entry
        // goes when the round is over.
        socket->released = true;
        socket->socket.close();
    }
    // While pollOnce is iterating by index, erasing would misalign its loop, so the entries stay
    // until the round ends; outside a round they go now.
    if (!polling_) closeReleased();
}

void OperatorServer::closeReleased() {
    // Walks backwards so that erasing index i does not shift entries still to be visited, and
    // erases both vectors at the same index to keep them aligned.
    for (std::size_t i = sockets_.size(); i-- > 0;) {
        if (!sockets_[i]->released) continue;
        sockets_.erase(sockets_.begin() + static_cast<std::ptrdiff_t>(i));
        pollFds_.erase(pollFds_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Reads until receiveFrom returns a negative result, 32 datagrams have been taken, or a handler
// releases this socket. Every datagram read counts as handled, even when the impairment holds or
// drops it. buffer_ is reused by the next receive, so a Datagram built on it points at bytes that
// are overwritten by the next receive.
int OperatorServer::drain(BoundSocket& bound) {
    int handled = 0;
    for (; handled < kMaxPerSocketAndRound && !bound.released; ++handled) {
        Ipv4Endpoint from;
        long n = bound.socket.receiveFrom(buffer_.data(), buffer_.size(), from, 0);
        if (n < 0) break;
        if (impairment_) {
            receiveImpaired(bound, from, static_cast<std::size_t>(n));
            continue;
        }
        Datagram in{buffer_.data(), static_cast<std::size_t>(n), from, bound.local};
        bound.service->onDatagram(in, bound);
    }
    return handled;
}

int OperatorServer::pollOnce(int timeoutMs, const sigset_t* waitMask) {
    for (pollfd& p : pollFds_) p.revents = 0;
    // Held datagrams shorten the wait: with 250 ms requested and one due in 40 ms, ppoll waits 40
    // ms; with -1 it waits only until the held one is due.
    if (!held_.empty()) {
        int untilHeld = msUntilHeld();
        if (timeoutMs < 0 || untilHeld < timeoutMs) timeoutMs = untilHeld;
    }
    timespec timeout{};
    timespec* limit = nullptr;
    if (timeoutMs >= 0) {
        timeout.tv_sec = timeoutMs / 1000;
        timeout.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
        limit = &timeout;
    }
    int ready = ::ppoll(pollFds_.data(), pollFds_.size(), limit, waitMask);
    // An interrupted wait returns -1; any other ppoll failure is reported as zero datagrams
    // handled.
    if (ready < 0) return errno == EINTR ? -1 : 0;
    int handled = 0;
    // Makes release defer erasing entries until closeReleased below.
    polling_ = true;
    // Sockets bound by a handler are appended and have no events yet.
    for (std::size_t i = 0; i < pollFds_.size(); ++i)
        if ((pollFds_[i].revents & POLLIN) && !sockets_[i]->released)
            handled += drain(*sockets_[i]);
    // Due held datagrams are delivered after the fresh ones of this round.
    handled += releaseHeld();
    polling_ = false;
    closeReleased();
    return handled;
}

void OperatorServer::impair(const ImpairmentPlan& plan) {
    impairment_ = std::make_unique<NetworkImpairment>(plan);
}

OperatorServer::BoundSocket* OperatorServer::boundOn(const Ipv4Endpoint& local) {
    for (auto& socket : sockets_)
        if (socket->local == local && !socket->released) return socket.get();
    return nullptr;
}

void OperatorServer::receiveImpaired(BoundSocket& bound, const Ipv4Endpoint& from,
                                     std::size_t size) {
    // Copies with no delay reach the service at once from the shared buffer; delayed copies keep
    // their own bytes, because buffer_ is overwritten by the next receive.
    DatagramFate fate = impairment_->decide(Direction::Received, bound.service->name());
    for (int copy = 0; copy < fate.copies; ++copy) {
        if (fate.delayMs[copy] == 0) {
            Datagram in{buffer_.data(), size, from, bound.local};
            bound.service->onDatagram(in, bound);
            continue;
        }
        held_.emplace(
            Clock::now() + std::chrono::milliseconds(fate.delayMs[copy]),
            Held{Direction::Received, bound.local, from,
                 std::vector<std::uint8_t>(buffer_.begin(),
                                           buffer_.begin() + static_cast<std::ptrdiff_t>(size))});
    }
}

void OperatorServer::sendImpaired(BoundSocket& bound, const Ipv4Endpoint& to,
                                  const std::uint8_t* data, std::size_t size) {
    // Delayed sent copies are queued with a copy of the bytes and leave from the socket once
    // releaseHeld finds them due.
    DatagramFate fate = impairment_->decide(Direction::Sent, bound.service->name());
    for (int copy = 0; copy < fate.copies; ++copy) {
        if (fate.delayMs[copy] == 0) {
            bound.socket.sendTo(to, data, size);
            continue;
        }
        held_.emplace(
            Clock::now() + std::chrono::milliseconds(fate.delayMs[copy]),
            Held{Direction::Sent, bound.local, to, std::vector<std::uint8_t>(data, data + size)});
    }
}

int OperatorServer::msUntilHeld() const {
    // Rounded up so the wait does not end just before the datagram is due: 0.3 ms remaining gives
    // 1 ms; an overdue entry gives 0.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(held_.begin()->first - Clock::now());
    return wait.count() > 0 ? static_cast<int>(wait.count()) : 0;
}

// A held datagram whose socket has closed meanwhile is lost, as it would be on the way.
int OperatorServer::releaseHeld() {
    int handled = 0;
    const Clock::time_point now = Clock::now();
    // Releases entries due by the time taken once at the start, earliest first, and equal times in
    // insertion order. Sent datagrams are not counted as handled; received ones are.
    while (!held_.empty() && held_.begin()->first <= now) {
        Held held = std::move(held_.begin()->second);
        held_.erase(held_.begin());
        BoundSocket* bound = boundOn(held.local);
        if (bound == nullptr) continue;
        if (held.direction == Direction::Sent) {
            bound->socket.sendTo(held.peer, held.data.data(), held.data.size());
            continue;
        }
        Datagram in{held.data.data(), held.data.size(), held.peer, held.local};
        bound->service->onDatagram(in, *bound);
        ++handled;
    }
    return handled;
}

}  // namespace talvo::sim
