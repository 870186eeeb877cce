#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/ipv4.h"
#include "platform/tcp_socket.h"
#include "records/topup_log_store.h"
#include "services/frame_assembler.h"
#include "services/topup_messages.h"
#include "services/topup_view.h"

// Mobile top-up through the operator's top-up server: one TCP connection per opened request
// window, an MD5 challenge login, the country, operator and service type lists, a price quote,
// the request and its result, and status queries for requests left running. Finished and
// running requests go into the top-up log.
namespace talvo {

inline constexpr char kTopUpNotConfigured[] =
    "Top Up Service is not Configured, please contact with your provider.";
inline constexpr char kTopUpOffline[] =
    "Automated agents are offline. The request can be processed by manual operator.";
inline constexpr char kTopUpInProgress[] = "Recharge is in progress.... Please Wait....";
inline constexpr char kTopUpLeftRunning[] =
    "TopUp is in progress. You can check the status later from Top Up history.";
// The dialogue ended without the user closing it; a new one starts afresh.
inline constexpr char kTopUpConnectionLost[] = "The connection to the top-up server was lost.";
inline constexpr char kTopUpNotResponding[] =
    "The top-up server is not responding. The connection is closed.";
inline constexpr char kTopUpFlooded[] =
    "The top-up server sent more than the phone asked for. The connection is closed.";

// Whether `text` tells that the dialogue is over (the server cannot be reached or the
// connection ended): a request window that shows it closes.
bool endsTopUpDialogue(std::string_view text);

// How long the phone waits on the top-up server, and how much it takes from it.
struct TopUpLimits {
    // A message the server has not taken within this time ends the dialogue: a server that
    // stops reading cannot hold a sending thread (or the window).
    int sendMs = 5000;
    // A request (login, list, price, top-up, status) the server has not answered within this
    // time ends the dialogue.
    int answerMs = 10000;
    // More messages of one kind than this since the user last asked for something end the
    // dialogue: a server that floods the phone (with challenges, say) is cut off.
    int sameKindMessages = 16;
};

class TopUpClient {
  public:
    static constexpr int kConnectTimeoutMs = 5000;

    TopUpClient(TopUpLogStore log, TopUpView& view, int connectTimeoutMs = kConnectTimeoutMs,
                TopUpLimits limits = {});
    ~TopUpClient();
    TopUpClient(const TopUpClient&) = delete;
    TopUpClient& operator=(const TopUpClient&) = delete;

    // Opens the dialogue with `server` for the account `userName` / `password`: connects and
    // logs in on the receiving thread, which then handles what the server sends. False, doing
    // nothing, while a dialogue is open (the request window is brought to the front instead).
    bool open(const Ipv4Endpoint& server, std::string_view userName, std::string_view password);
    bool isOpen() const;
    // Another country of the list: asks for its operators. False for a name not in the list.
    bool chooseCountry(std::string_view name);
    // "Top Up": checks the number and the amount, then asks the price for the operator and
    // service type of those names. False when nothing was sent (no dialogue open; no operator
    // of that name, which is said).
    bool requestPrice(std::string_view number, std::string_view amount,
                      std::string_view operatorName, std::string_view serviceType);
    // "Confirm": sends the request for the last quote. False without a quote.
    bool confirm();
    // The progress window's OK: a request still pending at the server is logged as running.
    void closeProgress();
    // "View Log": asks the server about running requests, or shows the history at once.
    void viewHistory();
    // Closes the request window: says goodbye (when the server takes it at once), ends the
    // receiving thread, closes the socket. Never waits on the server.
    void close();

    // Handles one whole message from the server (the receiving thread's step; public for
    // tests and the fuzz target).
    void onMessage(const std::uint8_t* data, std::size_t size);

  private:
    struct Operator {
        std::uint16_t id = 0;
        std::map<std::string, std::uint16_t> serviceTypes;
    };
    struct Pending {
        std::string time;
        std::string number;
        std::string amount;
    };

    void run(Ipv4Endpoint server);
    void receive();
    // Sends one message within the send time limit; a failure ends the dialogue. A message that
    // asks for an answer starts the answer time limit.
    bool send(const Bytes& message, bool asksForAnswer);
    // A request of the user's: the server's answers are counted afresh.
    bool sendRequest(const Bytes& message);
    // Ends the dialogue from inside (the server failed it): tells the user `text` unless the
    // user is closing it already.
    void endDialogue(const char* text);
    // Counts a message of `type`; false when the server has sent too many of it.
    bool countReceived(std::uint16_t type);
    void resetContext();
    void onCountries(const TopUpMessage& m);
    void onOperators(const TopUpMessage& m);
    void onQuote(const TopUpMessage& m);
    void onResult(const TopUpMessage& m);
    void onStatusList(const TopUpMessage& m);

    // Logs a record; a log that cannot be written is reported.
    void logRecord(const TopUpLogEntry& record);

    TopUpLogStore log_;
    TopUpView& view_;
    int connectTimeoutMs_;
    TopUpLimits limits_;

    mutable std::mutex mutex_;
    std::mutex sendMutex_;  // one message at a time on the socket, from either thread
    std::mutex logMutex_;   // one read-modify-write of the log at a time
    TcpSocket socket_;
    std::thread receiver_;
    std::atomic<bool> running_{false};
    bool open_ = false;
    // The answer the phone waits for is due by then (guarded by mutex_).
    std::optional<std::chrono::steady_clock::time_point> answerDue_;
    std::map<std::uint16_t, int> received_;  // messages of each kind since the last request

    // The dialogue's context (guarded by mutex_).
    std::string userName_;
    std::string password_;
    std::string token_;
    std::string nonce_;
    std::string amountUnit_;
    std::string costUnit_;
    std::string quoteAmount_;
    std::string transactionId_;
    std::string cost_;
    std::string message_;
    std::string detail_;
    std::map<std::string, std::uint16_t> countries_;
    std::map<std::string, Operator> operators_;
    std::string country_;
    // What the last price request was for.
    std::string typedNumber_;
    std::string operatorName_;
    std::string serviceType_;
    std::optional<std::uint16_t> quotedOperator_;
    bool quoted_ = false;
    std::optional<Pending> pending_;
    int lastStatus_ = -1;
    bool progressOpen_ = false;
};

}  // namespace talvo
