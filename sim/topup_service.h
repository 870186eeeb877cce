#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp_socket.h"
#include "records/record_files.h"
#include "sim/operator_config.h"
#include "sim/operator_trace.h"

// The top-up server on TCP: the challenge login against the accounts the operator knows, the
// catalogue of countries, operators and service types, quotes, results with the status chosen
// on the command line, and status lists for transactions that were left pending.
namespace talvo::sim {

// The transactions of every connection, so that a later connection can ask about them.
class TopUpLedger {
  public:
    // A new transaction with `status`; returns its id.
    std::string open(int status);
    // The status of `id` now: a pending one (3) turns into `later` when asked about.
    std::optional<int> settle(const std::string& id, int later);

  private:
    std::mutex mutex_;
    std::map<std::string, int> statuses_;
    unsigned next_ = 1001;
};

// One connection's dialogue, without the socket: a whole message in, the answers out.
class TopUpSession {
  public:
    TopUpSession(const OperatorConfig& config, TopUpLedger& ledger);

    struct Answer {
        std::vector<Bytes> messages;
        bool close = false;  // the server hangs up after sending them
    };
    Answer onMessage(const Bytes& message);

  private:
    Answer refuse();
    bool loggedIn() const { return !token_.empty(); }

    const OperatorConfig& config_;
    TopUpLedger& ledger_;
    std::string user_;
    std::string pin_;
    std::string nonce_;
    std::string token_;
};

// A fresh random key of hexadecimal digits (nonce, token).
std::string freshTopUpKey();
// "login 0x010A", "quote 0x020C", ...: the trace's name of a top-up message type.
std::string topUpMessageName(std::uint16_t type);

class TopUpServer {
  public:
    TopUpServer(const OperatorConfig& config, OperatorTrace& trace);
    ~TopUpServer();
    TopUpServer(const TopUpServer&) = delete;
    TopUpServer& operator=(const TopUpServer&) = delete;

    // Listens on `at` and serves connections on threads of its own; false when `at` cannot be
    // bound.
    bool start(const Ipv4Endpoint& at);
    void stop();
    // Where it listens (the port the system chose when `at` named none).
    Ipv4Endpoint endpoint() const { return local_; }

  private:
    void acceptLoop();
    void serve(std::shared_ptr<TcpSocket> peer, Ipv4Endpoint from);
    // A server that never reads: challenges to `peer` until the connection ends.
    void flood(TcpSocket& peer, const Ipv4Endpoint& to);
    void sendTraced(TcpSocket& peer, const Ipv4Endpoint& to, const Bytes& message, bool cut);

    const OperatorConfig& config_;
    OperatorTrace& trace_;
    TopUpLedger ledger_;
    TcpSocket listener_;
    Ipv4Endpoint local_{};
    std::atomic<bool> running_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    struct Connection {
        std::shared_ptr<TcpSocket> peer;
        std::shared_ptr<std::atomic<bool>> done;
        std::thread thread;
    };
    // Joins the connections that have ended (a long run serves many).
    void reapEnded();
    std::vector<Connection> connections_;
};

}  // namespace talvo::sim
