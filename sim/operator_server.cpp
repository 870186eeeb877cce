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

struct OperatorServer::BoundSocket : DatagramSink {
    UdpSocket socket;
    Ipv4Endpoint local;
    DatagramService* service = nullptr;

    void send(const Ipv4Endpoint& to, const std::uint8_t* data, std::size_t size) override {
        socket.sendTo(to, data, size);
    }
};

OperatorServer::OperatorServer() : buffer_(kReceiveBuffer) {}

OperatorServer::~OperatorServer() = default;

bool OperatorServer::bind(const Ipv4Endpoint& local, DatagramService& service, std::string& error) {
    if (serves(local)) {
        error = "already bound by this operator";
        return false;
    }
    auto bound = std::make_unique<BoundSocket>();
    if (!bound->socket.open() || !bound->socket.bind(local.port, local.address)) {
        error = std::strerror(errno);
        return false;
    }
    bound->local = local;
    bound->service = &service;
    pollFds_.push_back({bound->socket.fd(), POLLIN, 0});
    sockets_.push_back(std::move(bound));
    return true;
}

bool OperatorServer::serves(const Ipv4Endpoint& local) const {
    for (const auto& socket : sockets_)
        if (socket->local == local) return true;
    return false;
}

DatagramSink* OperatorServer::sinkFor(const Ipv4Endpoint& local) {
    for (auto& socket : sockets_)
        if (socket->local == local) return socket.get();
    return nullptr;
}

int OperatorServer::drain(BoundSocket& bound) {
    int handled = 0;
    for (; handled < kMaxPerSocketAndRound; ++handled) {
        Ipv4Endpoint from;
        long n = bound.socket.receiveFrom(buffer_.data(), buffer_.size(), from, 0);
        if (n < 0) break;
        Datagram in{buffer_.data(), static_cast<std::size_t>(n), from, bound.local};
        bound.service->onDatagram(in, bound);
    }
    return handled;
}

int OperatorServer::pollOnce(int timeoutMs, const sigset_t* waitMask) {
    for (pollfd& p : pollFds_) p.revents = 0;
    timespec timeout{};
    timespec* limit = nullptr;
    if (timeoutMs >= 0) {
        timeout.tv_sec = timeoutMs / 1000;
        timeout.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
        limit = &timeout;
    }
    int ready = ::ppoll(pollFds_.data(), pollFds_.size(), limit, waitMask);
    if (ready < 0) return errno == EINTR ? -1 : 0;
    int handled = 0;
    for (std::size_t i = 0; i < pollFds_.size(); ++i)
        if (pollFds_[i].revents & POLLIN) handled += drain(*sockets_[i]);
    return handled;
}

}  // namespace talvo::sim
