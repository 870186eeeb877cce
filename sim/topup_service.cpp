/*
 * Serves the top-up protocol over TCP. TopUpServer accepts connections on one thread and runs each
 * on its own thread, where a FrameAssembler cuts the stream into messages and a TopUpSession
 * answers them; the session needs a login and then a matching challenge answer before it serves
 * countries, quotes, top-ups and status queries. One TopUpLedger, guarded by its mutex, is shared
 * by all connections, so transaction ids and pending statuses carry across them. Options make the
 * server faulty: never reading, sending byte by byte, cutting the quote short, or going silent,
 * closing or resetting at a chosen message type.
 */
#include "sim/topup_service.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "services/frame_assembler.h"
#include "services/service_framing.h"
#include "services/topup_messages.h"
#include "sim/topup_catalogue.h"

namespace talvo::sim {
namespace {

// Every blocking wait (accept, receive, a flood send) returns within this, so a stop is noticed
// quickly.
constexpr int kPollMs = 100;

std::string textOf(const Attribute& a) {
    return std::string(reinterpret_cast<const char*>(a.value), a.length);
}

// The value is the id as two big-endian bytes, then the name unterminated: id 880 gives 0x03 0x70
// followed by "Bangladesh".
void addEntry(ServiceFrameWriter& writer, std::uint16_t type, const CatalogueEntry& entry) {
    Bytes value = {static_cast<std::uint8_t>(entry.id >> 8),
                   static_cast<std::uint8_t>(entry.id & 0xFF)};
    value.insert(value.end(), entry.name.begin(), entry.name.end());
    writer.add(type, value.data(), value.size());
}

std::string money(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Statuses 1 and 3 have their own texts; every other status reads as a failure.
const char* resultMessage(int status) {
    switch (status) {
        case 1:
            return "Recharge successful";
        case 3:
            return "Recharge is pending at the operator";
        default:
            return "Recharge failed";
    }
}

const char* resultDetail(int status) {
    switch (status) {
        case 1:
            return "OK";
        case 3:
            return "QUEUED";
        default:
            return "FAILED";
    }
}

}  // namespace

std::string TopUpLedger::open(int status) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Ids run T1, T2 and on per ledger, so they never repeat while it lives.
    std::string id = "T" + std::to_string(next_++);
    statuses_[id] = status;
    return id;
}

std::optional<int> TopUpLedger::settle(const std::string& id, int later) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = statuses_.find(id);
    if (it == statuses_.end()) return std::nullopt;
    // A pending status (3) is replaced by `later` on the first query that finds it; any other
    // status is returned as it is.
    if (it->second == 3) it->second = later;
    return it->second;
}

std::string freshTopUpKey() {
    static std::mutex mutex;
    // Shared by all connection threads, hence the mutex; each key is 32 hex digits from two 64-bit
    // draws.
    static std::mt19937_64 generator{std::random_device{}()};
    std::lock_guard<std::mutex> guard(mutex);
    char text[40];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(generator()),
                  static_cast<unsigned long long>(generator()));
    return text;
}

std::string topUpMessageName(std::uint16_t type) {
    const char* name = "unknown";
    switch (type) {
        case topup::kLogin:
            name = "login";
            break;
        case topup::kChallengeAnswer:
            name = "challenge answer";
            break;
        case topup::kCountryChoice:
            name = "country choice";
            break;
        case topup::kPriceRequest:
            name = "price request";
            break;
        case topup::kTopUpRequest:
            name = "top-up request";
            break;
        case topup::kStatusQuery:
            name = "status query";
            break;
        case topup::kClose:
            name = "close";
            break;
        case topup::kChallenge:
            name = "challenge";
            break;
        case topup::kLoginRefused:
            name = "login refused";
            break;
        case topup::kCountries:
            name = "countries";
            break;
        case topup::kOperators:
            name = "operators";
            break;
        case topup::kQuote:
            name = "quote";
            break;
        case topup::kResult:
            name = "result";
            break;
        case topup::kStatusList:
            name = "status list";
            break;
        default:
            break;
    }
    char code[8];
    // Every name ends in the type as four hex digits; unknown types read "unknown".
    std::snprintf(code, sizeof code, "0x%04X", type);
    return std::string(name) + " " + code;
}

TopUpSession::TopUpSession(const OperatorConfig& config, TopUpLedger& ledger)
    : config_(config), ledger_(ledger) {}

TopUpSession::Answer TopUpSession::refuse() {
    // Clearing the token ends any login, and the answer asks for the connection to close.
    token_.clear();
    return {{ServiceFrameWriter(topup::kLoginRefused).finish()}, true};
}

TopUpSession::Answer TopUpSession::onMessage(const Bytes& message) {
    auto header = readFrameHeader(message.data(), message.size());
    // An unreadable header gets no answer and leaves the connection open.
    if (!header) return {};
    std::map<std::uint16_t, std::string> values;
    std::vector<std::string> ids;
    std::map<std::uint16_t, std::uint16_t> numbers;
    AttributeReader reader(message.data(), message.size(), kFrameHeaderSize);
    // Transaction ids are all kept, in order; for a repeated type, a later two-byte value
    // overwrites the number while the text keeps the first one.
    while (auto a = reader.next()) {
        if (a->type == topup::kTransactionId) ids.push_back(textOf(*a));
        if (a->length == 2) numbers[a->type] = readBe16(a->value);
        values.emplace(a->type, textOf(*a));
    }
    const OperatorOptions& o = config_.options;
    switch (header->type) {
        case topup::kLogin: {
            // values[] yields an empty string for an absent attribute, here and below.
            user_ = values[topup::kUserName];
            nonce_ = freshTopUpKey();
            // A new login drops the previous one, and the new nonce replaces any unanswered
            // challenge.
            token_.clear();
            return {{ServiceFrameWriter(topup::kChallenge).add(topup::kKey, nonce_).finish()}};
        }
        case topup::kChallengeAnswer: {
            const AccountSpec* account = findAccount(config_, user_);
            // The answer must follow a login and match the digest of that nonce, the user and the
            // account's pin.
            if (nonce_.empty() || !account ||
                values[topup::kKey] != topUpDigest(nonce_, user_, account->pin))
                return refuse();
            pin_ = account->pin;
            nonce_.clear();  // one answer per challenge
            token_ = freshTopUpKey();
            ServiceFrameWriter countries(topup::kCountries);
            for (const CatalogueCountry& c : topUpCatalogue())
                addEntry(countries, topup::kCountry, c.entry);
            countries.add(topup::kKey, token_);
            return {{countries.finish()}};
        }
        default:
            break;
    }
    // Close is honoured at any stage, logged in or not, and ends the connection without an answer.
    if (header->type == topup::kClose) return {{}, true};
    if (!loggedIn()) return refuse();
    switch (header->type) {
        case topup::kCountryChoice: {
            // The key must be the digest of the current token, user and pin; a wrong key refuses
            // and ends the login.
            if (values[topup::kKey] != topUpDigest(token_, user_, pin_)) return refuse();
            ServiceFrameWriter operators(topup::kOperators);
            for (const CatalogueCountry& c : topUpCatalogue()) {
                // An absent country id reads as 0, which matches no country listed, giving an
                // empty list.
                if (c.entry.id != numbers[topup::kCountryId]) continue;
                for (const CatalogueOperator& op : c.operators) {
                    addEntry(operators, topup::kOperator, op.entry);
                    // Each operator is followed by its own service types, so their order ties them
                    // to it.
                    for (const CatalogueEntry& t : op.serviceTypes)
                        addEntry(operators, topup::kServiceType, t);
                }
            }
            return {{operators.finish()}};
        }
        case topup::kPriceRequest: {
            const CatalogueOperator* op = findCatalogueOperator(numbers[topup::kOperatorId]);
            ServiceFrameWriter quote(topup::kQuote);
            if (!op) return {{quote.add(topup::kMessage, "Unknown operator").finish()}};
            // A text that does not parse gives 0; the cost adds 2%, so "10" quotes 10.00 and costs
            // 10.20.
            double amount = std::strtod(values[topup::kAmount].c_str(), nullptr);
            quote.add(topup::kAmount, money(amount))
                .add(topup::kAmountUnit, "USD")
                .add(topup::kCost, money(amount * 1.02))
                .add(topup::kCostUnit, "USD")
                .add(topup::kMessage, "Top up by " + op->entry.name);
            return {{quote.finish()}};
        }
        case topup::kTopUpRequest: {
            int status = o.topUpResultStatus;
            // Every top-up request opens a ledger entry under the configured status, whatever it
            // asks for.
            std::string id = ledger_.open(status);
            return {{ServiceFrameWriter(topup::kResult)
                         .add(topup::kStatus, std::to_string(status))
                         .add(topup::kTransactionId, id)
                         .add(topup::kDetail, resultDetail(status))
                         .add(topup::kMessage, resultMessage(status))
                         .finish()}};
        }
        case topup::kStatusQuery: {
            ServiceFrameWriter list(topup::kStatusList);
            for (const std::string& id : ids) {
                auto status = ledger_.settle(id, o.topUpLaterStatus);
                if (!status) continue;
                list.add(topup::kTransactionId, id).add(topup::kStatus, std::to_string(*status));
            }
            return {{list.finish()}};
        }
        default:
            return {};  // a type the server does not know
    }
}

TopUpServer::TopUpServer(const OperatorConfig& config, OperatorTrace& trace)
    : config_(config), trace_(trace) {}

TopUpServer::~TopUpServer() {
    stop();
}

bool TopUpServer::start(const Ipv4Endpoint& at) {
    if (!listener_.listen(at)) return false;
    // local_ takes the port actually bound; traces show it as the server's end.
    local_ = {at.address, listener_.boundPort()};
    running_ = true;
    // running_ is set before the thread starts, so the accept loop does not end at once.
    acceptor_ = std::thread([this] { acceptLoop(); });
    return true;
}

void TopUpServer::stop() {
    // Cleared first so the accept loop and every serve loop leave within one poll.
    running_ = false;
    // The acceptor is joined before the list is taken, so no connection is added to it afterwards.
    if (acceptor_.joinable()) acceptor_.join();
    listener_.close();
    std::vector<Connection> connections;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Closing each socket ends a serve thread waiting in receive; the joins happen outside the
        // lock.
        for (Connection& c : connections_) c.peer->close();
        connections.swap(connections_);
    }
    for (Connection& c : connections) c.thread.join();
}

void TopUpServer::reapEnded() {
    std::vector<Connection> ended;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (*it->done) {
                ended.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Connection& c : ended) c.thread.join();
}

void TopUpServer::acceptLoop() {
    while (running_) {
        Ipv4Endpoint from;
        TcpSocket peer = listener_.accept(from, kPollMs);
        // Reaped on every pass, timeouts included, so finished threads do not pile up.
        reapEnded();
        if (!peer.isOpen()) continue;
        Connection c;
        c.peer = std::make_shared<TcpSocket>(std::move(peer));
        c.done = std::make_shared<std::atomic<bool>>(false);
        // The thread holds its own shared copies of the socket and the flag, so both stay valid
        // after the Connection is moved into the list.
        c.thread = std::thread([this, shared = c.peer, done = c.done, from] {
            serve(shared, from);
            *done = true;
        });
        std::lock_guard<std::mutex> guard(mutex_);
        connections_.push_back(std::move(c));
    }
}

void TopUpServer::sendTraced(TcpSocket& peer, const Ipv4Endpoint& to, const Bytes& message,
                             bool cut) {
    std::string form = config_.options.topUpTrickle ? "one byte at a time" : "tcp";
    if (cut) form = "cut short";
    // The trace shows the whole message even when only part of it is sent.
    trace_.stream("topup", false, local_, to, message.size(), form,
                  topUpMessageName(readBe16(message.data())) + "\n" +
                      describeAttributes(message.data(), message.size(), kFrameHeaderSize));
    // A cut message sends its first half, rounding down: 15 bytes send 7.
    std::size_t length = cut ? message.size() / 2 : message.size();
    if (!config_.options.topUpTrickle) {
        peer.sendAll(message.data(), length);
        return;
    }
    // Trickling sends one byte each millisecond and gives up on a stop or a failed send.
    for (std::size_t i = 0; i < length && running_; ++i) {
        if (!peer.sendAll(&message[i], 1)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TopUpServer::flood(TcpSocket& peer, const Ipv4Endpoint& to) {
    trace_.note("topup: never reading; sending challenges to " + formatEndpoint(to) +
                " until the connection ends");
    const Bytes challenge =
        ServiceFrameWriter(topup::kChallenge).add(topup::kKey, freshTopUpKey()).finish();
    unsigned long sent = 0;
    while (running_) {
        // Bounded, so a stop is seen while the phone's buffers are full.
        if (peer.sendAll(challenge.data(), challenge.size(), kPollMs)) {
            ++sent;
            continue;
        }
        // A timeout only means the phone's buffers are full; a send that failed with any other
        // errno ends the flood.
        if (errno != ETIMEDOUT) break;
    }
    trace_.note("topup: the connection ended after " + std::to_string(sent) + " challenges");
}

void TopUpServer::serve(std::shared_ptr<TcpSocket> peer, Ipv4Endpoint from) {
    const OperatorOptions& o = config_.options;
    if (o.topUpNoRead) {
        flood(*peer, from);
        peer->close();
        return;
    }
    TopUpSession session(config_, ledger_);
    FrameAssembler frames;
    std::uint8_t buffer[1024];
    bool ending = false;
    while (running_ && !ending) {
        long n = peer->receive(buffer, sizeof buffer, kPollMs);
        // A timeout just loops to check running_; 0 or an error ends the connection.
        if (n == TcpSocket::kTimedOut) continue;
        if (n <= 0) break;
        frames.feed(buffer, static_cast<std::size_t>(n));
        while (auto message = frames.next()) {
            const std::uint16_t type = readBe16(message->data());
            trace_.stream(
                "topup", true, local_, from, message->size(), "tcp",
                topUpMessageName(type) + "\n" +
                    describeAttributes(message->data(), message->size(), kFrameHeaderSize));
            // A fail-at value of 0 turns the fault off; otherwise each message of that type gets
            // the fault instead of an answer.
            if (o.topUpFailAt != 0 && type == o.topUpFailAt) {
                if (o.topUpFailure == TopUpFailure::Silent) {
                    trace_.note("topup: " + topUpMessageName(type) + " left unanswered");
                    // Silent skips only this message; the connection goes on.
                    continue;
                }
                if (o.topUpFailure == TopUpFailure::Reset) {
                    // No lingering: the close sends a reset instead of an orderly end.
                    linger abort{1, 0};
                    ::setsockopt(peer->fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                }
                trace_.note(std::string("topup: ") +
                            (o.topUpFailure == TopUpFailure::Reset ? "reset" : "closed") +
                            " the connection instead of answering " + topUpMessageName(type));
                ending = true;
                // Leaves both loops; the socket is closed below.
                break;
            }
            TopUpSession::Answer answer = session.onMessage(*message);
            for (const Bytes& out : answer.messages) {
                // With cutting on, a quote is sent half and the connection then ends.
                bool cut = o.topUpCut && readBe16(out.data()) == topup::kQuote;
                sendTraced(*peer, from, out, cut);
                if (cut) answer.close = true;
            }
            if (answer.close) {
                ending = true;
                break;
            }
        }
    }
    peer->close();
}

}  // namespace talvo::sim
