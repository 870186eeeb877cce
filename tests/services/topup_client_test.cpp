// The top-up client against a scripted server on a loopback TCP connection: the login, lists,
// quote, request and result, a pending request left running and completed by a status list,
// a server that sends one byte at a time or closes mid-message, and servers that refuse or
// never answer the connection.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp_socket.h"
#include "services/frame_assembler.h"
#include "services/service_framing.h"
#include "services/topup_client.h"
#include "tests/support/temp_dir.h"
#include "tests/support/topup_wire.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;
constexpr std::uint32_t kLoopback = 0x7f000001;

class RecordingView : public TopUpView {
  public:
    void showTopUpMessage(std::string_view text, std::string_view caption, TopUpIcon) override {
        add("message: " + std::string(text) + " [" + std::string(caption) + "]");
    }
    void showTopUpCountries(const std::vector<std::string>& names) override {
        std::string all = "countries:";
        for (const auto& n : names) all += " " + n;
        add(all);
    }
    void showTopUpOperators(const std::vector<TopUpOperatorChoice>& ops) override {
        std::string all = "operators:";
        for (const auto& o : ops) {
            all += " " + o.name;
            for (const auto& t : o.serviceTypes) all += "/" + t;
        }
        add(all);
    }
    void showTopUpQuote(const TopUpQuote& q) override {
        add("quote: " + q.number + "|" + q.amount + "|" + q.country + "|" + q.operatorName + "|" +
            q.serviceType + "|" + q.cost + "|" + q.message);
    }
    void showTopUpProgress(std::string_view text) override {
        add("progress: " + std::string(text));
    }
    void showTopUpHistory() override { add("history"); }

    bool waitFor(const std::string& line, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
        });
    }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> guard(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        lines_.clear();
    }

  private:
    void add(std::string line) {
        std::lock_guard<std::mutex> guard(mutex_);
        lines_.push_back(std::move(line));
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

using test::joinBytes;
using test::topUpEntry;
using test::topUpFrame;

// One accepted connection, read message by message.
class ScriptedServer {
  public:
    ScriptedServer() { EXPECT_TRUE(listener_.listen({kLoopback, 0})); }
    Ipv4Endpoint endpoint() const { return {kLoopback, listener_.boundPort()}; }

    bool accept() {
        Ipv4Endpoint from;
        peer_ = listener_.accept(from, 5000);
        return peer_.isOpen();
    }
    // The next message from the phone; empty when none came in time.
    Bytes read() {
        std::uint8_t buffer[512];
        while (true) {
            if (auto m = frames_.next()) return *m;
            long n = peer_.receive(buffer, sizeof buffer, 5000);
            if (n <= 0) return {};
            frames_.feed(buffer, static_cast<std::size_t>(n));
        }
    }
    std::uint16_t readType() {
        Bytes m = read();
        return m.size() >= 2 ? readBe16(m.data()) : 0;
    }
    void send(const Bytes& bytes, bool byteByByte = false) {
        if (!byteByByte) {
            peer_.sendAll(bytes.data(), bytes.size());
            return;
        }
        for (std::uint8_t b : bytes) {
            peer_.sendAll(&b, 1);
            std::this_thread::sleep_for(1ms);
        }
    }
    void close() { peer_.close(); }
    TcpSocket& peer() { return peer_; }

  private:
    TcpSocket listener_;
    TcpSocket peer_;
    FrameAssembler frames_;
};

// A listener whose queue is full: further connection attempts get no answer.
class HangingListener {
  public:
    HangingListener() {
        EXPECT_TRUE(full_.listen({kLoopback, 0}, 0));
        for (TcpSocket& f : fillers_) f.connect(endpoint(), 200);
    }
    Ipv4Endpoint endpoint() const { return {kLoopback, full_.boundPort()}; }

  private:
    TcpSocket full_;
    std::vector<TcpSocket> fillers_ = std::vector<TcpSocket>(4);
};

class TopUpClientTest : public ::testing::Test {
  protected:
    test::TempDir home;
    RecordFiles files{home.prefix()};
    RecordingView view;
    ScriptedServer server;
    std::unique_ptr<TopUpClient> client =
        std::make_unique<TopUpClient>(TopUpLogStore(files), view, 500);

    // Login and lists: countries and the first country's operators.
    void logIn(bool byteByByte) {
        ASSERT_TRUE(client->open(server.endpoint(), "1001", "1234"));
        ASSERT_TRUE(server.accept());
        ASSERT_EQ(server.readType(), 0x010A);
        Bytes nonce;
        appendAttribute(nonce, 0x0302, "abc");
        server.send(topUpFrame(0x010F, nonce), byteByByte);
        Bytes answer = server.read();
        ASSERT_EQ(answer, buildTopUpChallengeAnswer("abc", "1001", "1234"));
        Bytes countries =
            joinBytes({topUpEntry(0x0307, 2, "Nepal"), topUpEntry(0x0307, 1, "Bangladesh")});
        appendAttribute(countries, 0x0302, "tok");
        server.send(topUpFrame(0x020A, countries), byteByByte);
        ASSERT_EQ(server.read(), buildTopUpCountryChoice("tok", "1001", "1234", 1));
        server.send(topUpFrame(0x020B, joinBytes({topUpEntry(0x0304, 5, "Robi"),
                                                  topUpEntry(0x0304, 4, "Grameen"),
                                                  topUpEntry(0x0313, 8, "Prepaid")})),
                    byteByByte);
        ASSERT_TRUE(view.waitFor("operators: Grameen/Prepaid Robi"));
        EXPECT_TRUE(view.waitFor("countries: Bangladesh Nepal"));
    }

    void quote() {
        Bytes q;
        appendAttribute(q, 0x0306, "9.50");
        appendAttribute(q, 0x0308, "USD");
        appendAttribute(q, 0x030A, "10.20");
        appendAttribute(q, 0x0324, "USD");
        appendAttribute(q, 0x031B, "Please confirm");
        server.send(topUpFrame(0x020C, q));
    }

    Bytes result(std::string_view status, std::string_view id, std::string_view text) {
        Bytes r;
        appendAttribute(r, 0x0317, status);
        appendAttribute(r, 0x0310, id);
        appendAttribute(r, 0x031E, "det");
        appendAttribute(r, 0x031B, text);
        return topUpFrame(0x020D, r);
    }
};

TEST_F(TopUpClientTest, WholeTopUpSentOneByteAtATimeEndsSuccessfulInTheLog) {
    logIn(true);
    ASSERT_TRUE(client->requestPrice("0171", "10", "Robi", ""));
    EXPECT_EQ(server.read(), buildTopUpPriceRequest("10", 5, std::nullopt));
    quote();
    ASSERT_TRUE(view.waitFor("quote: 0171|9.50 USD|Bangladesh|Robi||10.20 USD|Please confirm"));
    ASSERT_TRUE(client->confirm());
    EXPECT_EQ(server.read(), buildTopUpRequest(5, "0171", "9.50")) << "the quote's amount";
    EXPECT_TRUE(view.waitFor(std::string("progress: ") + kTopUpInProgress));
    server.send(result("1", "T100", "Recharged"), true);
    ASSERT_TRUE(view.waitFor("progress: Recharged"));
    auto rows = TopUpLogStore(files).listTopUps();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].entry.number, "0171");
    EXPECT_EQ(rows[0].entry.amount, "9.50");
    EXPECT_EQ(rows[0].entry.transactionId, "T100");
    EXPECT_EQ(rows[0].status, "Successfull");
    client->closeProgress();
    client->close();
    EXPECT_EQ(server.readType(), 0x0102);
}

TEST_F(TopUpClientTest, PendingRequestIsLoggedRunningAndCompletedByAStatusList) {
    logIn(false);
    ASSERT_TRUE(client->requestPrice("0171", "10", "Grameen", "Prepaid"));
    EXPECT_EQ(server.read(), buildTopUpPriceRequest("10", 4, 8));
    quote();
    ASSERT_TRUE(
        view.waitFor("quote: 0171|9.50 USD|Bangladesh|Grameen|Prepaid|10.20 USD|Please confirm"));
    ASSERT_TRUE(client->confirm());
    server.read();
    server.send(result("3", "T7", "Queued"));
    ASSERT_TRUE(view.waitFor("progress: Queued"));
    EXPECT_TRUE(TopUpLogStore(files).listTopUps().empty()) << "not logged before OK";
    client->closeProgress();
    EXPECT_TRUE(view.waitFor(std::string("message: ") + kTopUpLeftRunning + " [Top Up]"));
    auto rows = TopUpLogStore(files).listTopUps();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "Ongoing");
    client->viewHistory();
    EXPECT_EQ(server.read(), buildTopUpStatusQuery("1001", {"T7"}));
    Bytes list;
    appendAttribute(list, 0x0310, "T404");  // no record has it
    appendAttribute(list, 0x0317, "0");
    appendAttribute(list, 0x0310, "T7");
    appendAttribute(list, 0x0317, "1");
    server.send(topUpFrame(0x020E, list));
    ASSERT_TRUE(view.waitFor("history"));
    rows = TopUpLogStore(files).listTopUps();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "Successfull");
}

TEST_F(TopUpClientTest, HostileServerMessagesAreDroppedAndTheDialogueGoesOn) {
    logIn(false);
    // An unknown type, a message whose attribute lies about its length, then 64 KB at once.
    server.send(topUpFrame(0x7777, Bytes(10, 1)));
    server.send(topUpFrame(0x020A, {0x03, 0x07, 0x00, 0x50, 0x00, 0x01}));
    Bytes big;
    while (big.size() < 65005) {
        Bytes entry = topUpEntry(0x0304, 9, "Op");
        big.insert(big.end(), entry.begin(), entry.end());
    }
    big.resize(65005);  // ends inside the last value: the message is malformed and dropped
    ASSERT_GT(big.size() % topUpEntry(0x0304, 9, "Op").size(), 4u) << "header whole, value cut";
    server.send(topUpFrame(0x020B, big));
    // A country list after them: its answer shows the phone has read everything before it.
    Bytes countries = topUpEntry(0x0307, 1, "Bangladesh");
    appendAttribute(countries, 0x0302, "tok");
    server.send(topUpFrame(0x020A, countries));
    ASSERT_EQ(server.read(), buildTopUpCountryChoice("tok", "1001", "1234", 1));
    ASSERT_TRUE(client->requestPrice("0171", "10", "Robi", "")) << "the operator list is kept";
    EXPECT_EQ(server.read(), buildTopUpPriceRequest("10", 5, std::nullopt));
    // The server closes in the middle of a message: nothing is shown or logged from it.
    Bytes r = result("1", "T1", "Done");
    server.send(Bytes(r.begin(), r.begin() + 9));
    server.close();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(TopUpLogStore(files).listTopUps().empty());
    for (const std::string& line : view.lines()) EXPECT_EQ(line.find("Done"), std::string::npos);
}

TEST_F(TopUpClientTest, LoginRefusedAndChecksOfTheRequest) {
    ASSERT_TRUE(client->open(server.endpoint(), "1001", "0000"));
    ASSERT_FALSE(client->open(server.endpoint(), "1001", "0000")) << "already open";
    ASSERT_TRUE(server.accept());
    server.read();
    server.send(topUpFrame(0x0202, {}));
    EXPECT_TRUE(view.waitFor("message: Login Failed. [Top Up]"));
    EXPECT_FALSE(client->requestPrice("", "10", "Robi", ""));
    EXPECT_TRUE(view.waitFor("message: Please Enter a Valid Number [Empty Number]"));
    // The amount must be a positive number of money; nothing else is quoted.
    for (const char* amount : {"0", "", "abc", "-5", "0.00", "1e3", "1.2.3", "5 ", "."}) {
        SCOPED_TRACE(amount);
        EXPECT_FALSE(client->requestPrice("0171", amount, "Robi", ""));
    }
    EXPECT_TRUE(view.waitFor("message: Please Enter a Valid Amount [Empty Amount]"));
    EXPECT_FALSE(client->confirm()) << "no quote yet";
}

TEST_F(TopUpClientTest, RefusedConnectionTellsTheAgentsAreOffline) {
    TcpSocket closed;
    ASSERT_TRUE(closed.listen({kLoopback, 0}));
    Ipv4Endpoint nobody{kLoopback, closed.boundPort()};
    closed.close();
    ASSERT_TRUE(client->open(nobody, "1001", "1234"));
    EXPECT_TRUE(view.waitFor(std::string("message: ") + kTopUpOffline + " [Top Up]"));
    // The window never opened: the command may be given again.
    for (int i = 0; i < 50 && client->isOpen(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(client->isOpen());
}

// Closing the window while the connection is still being made returns at once, and says
// nothing of the server being offline.
TEST_F(TopUpClientTest, ClosingWhileConnectingReturnsAtOnce) {
    HangingListener hanging;
    Ipv4Endpoint at = hanging.endpoint();
    client = std::make_unique<TopUpClient>(TopUpLogStore(files), view, 60000);
    ASSERT_TRUE(client->open(at, "1001", "1234"));
    std::this_thread::sleep_for(300ms);
    auto closing = std::chrono::steady_clock::now();
    client->close();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 1s);
    EXPECT_TRUE(view.lines().empty());
}

TEST_F(TopUpClientTest, ConnectionThatHangsGivesUp) {
    HangingListener hanging;
    ASSERT_TRUE(client->open(hanging.endpoint(), "1001", "1234"));
    EXPECT_TRUE(view.waitFor(std::string("message: ") + kTopUpOffline + " [Top Up]", 5s));
}

// A server that never reads and sends challenges without end (each asks for an answer) is cut
// off, and closing the window never waits for it.
TEST_F(TopUpClientTest, AServerFloodingChallengesIsCutOffAndClosingNeverWaits) {
    ASSERT_TRUE(client->open(server.endpoint(), "1001", "1234"));
    ASSERT_TRUE(server.accept());
    ASSERT_EQ(server.readType(), 0x010A);
    Bytes nonce;
    appendAttribute(nonce, 0x0302, "abc");
    Bytes challenge = topUpFrame(0x010F, nonce);
    int sent = 0;
    auto started = std::chrono::steady_clock::now();
    while (sent < 1000000 && std::chrono::steady_clock::now() - started < 10s) {
        if (server.peer().sendAll(challenge.data(), challenge.size(), 50)) {
            ++sent;
        } else if (errno != ETIMEDOUT) {
            break;  // the phone has cut the connection
        }
    }
    EXPECT_TRUE(view.waitFor(std::string("message: ") + kTopUpFlooded + " [Top Up]", 5s));
    EXPECT_FALSE(client->isOpen()) << "a new dialogue may start";
    auto closing = std::chrono::steady_clock::now();
    client->close();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 1s);
    // What the phone sent before it cut the server off: a bounded number of answers.
    int answers = 0;
    for (Bytes m = server.read(); !m.empty(); m = server.read())
        if (readBe16(m.data()) == 0x020F) ++answers;
    EXPECT_GT(answers, 0);
    EXPECT_LE(answers, TopUpLimits{}.sameKindMessages) << sent << " challenges sent";
}

class TopUpLimitsTest : public TopUpClientTest {
  protected:
    void SetUp() override {
        client = std::make_unique<TopUpClient>(TopUpLogStore(files), view, 500,
                                               TopUpLimits{300, 500, 16});
    }
};

// A server that stops reading cannot hold the sender: a message it has not taken within the
// send limit ends the dialogue, and every send before that returns.
TEST_F(TopUpLimitsTest, AServerThatStopsReadingEndsTheDialogue) {
    logIn(false);
    bool sending = true;
    int sends = 0;
    auto started = std::chrono::steady_clock::now();
    while (sending && sends < 2000000 && std::chrono::steady_clock::now() - started < 20s) {
        auto before = std::chrono::steady_clock::now();
        sending = client->requestPrice("0171", "10", "Robi", "");
        EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
        ++sends;
    }
    EXPECT_FALSE(sending) << sends << " sends";
    EXPECT_TRUE(view.waitFor(std::string("message: ") + kTopUpNotResponding + " [Top Up]"));
    EXPECT_FALSE(client->isOpen());
    auto closing = std::chrono::steady_clock::now();
    client->close();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 1s);
}

// A send the server holds (it does not read, and the time limit is far off) does not hold the
// close: the window closes at once and the sender returns.
TEST_F(TopUpClientTest, ClosingNeverWaitsOnASendTheServerHolds) {
    client = std::make_unique<TopUpClient>(TopUpLogStore(files), view, 500,
                                           TopUpLimits{60000, 60000, 16});
    logIn(false);
    std::atomic<bool> held{false};
    std::thread sender([&] {
        while (client->requestPrice("0171", "10", "Robi", "")) {
        }
        held = true;
    });
    // Until the connection is full and a send blocks.
    std::this_thread::sleep_for(3s);
    EXPECT_FALSE(held) << "the sends went on until the connection was full";
    auto closing = std::chrono::steady_clock::now();
    client->close();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 1s);
    sender.join();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 2s);
}

// The server hangs up, resets the connection or leaves a request unanswered: the user is told,
// and the next dialogue starts afresh on a new connection.
TEST_F(TopUpLimitsTest, AConnectionLostOrARequestUnansweredIsSaid) {
    struct Case {
        const char* why;
        std::function<void(ScriptedServer&)> fail;
        const char* text;
    };
    const Case cases[] = {
        {"closed", [](ScriptedServer& s) { s.close(); }, kTopUpConnectionLost},
        {"reset",
         [](ScriptedServer& s) {
             linger abort{1, 0};
             ::setsockopt(s.peer().fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
             s.close();
         },
         kTopUpConnectionLost},
        {"silent", [](ScriptedServer&) {}, kTopUpNotResponding},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ScriptedServer fresh;
        std::swap(server, fresh);
        view.clear();
        logIn(false);
        ASSERT_TRUE(client->requestPrice("0171", "10", "Robi", ""));
        EXPECT_EQ(server.readType(), 0x010C);
        c.fail(server);
        EXPECT_TRUE(view.waitFor(std::string("message: ") + c.text + " [Top Up]", 3s));
        EXPECT_FALSE(client->isOpen());
        EXPECT_FALSE(client->requestPrice("0171", "10", "Robi", "")) << "nothing is open";
        client->close();
    }
}

TEST_F(TopUpClientTest, AnOperatorNotInTheListIsSaid) {
    logIn(false);
    EXPECT_FALSE(client->requestPrice("0171", "10", "Nobody Mobile", ""));
    EXPECT_TRUE(view.waitFor("message: Please Choose a Mobile Operator [Mobile Operator]"));
}

}  // namespace
}  // namespace talvo
