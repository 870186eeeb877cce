/*
 * Runs one top-up dialogue with the server on a receiving thread that open() starts. run()
 * connects and sends the login, then receive() reads frames, counts them per type and passes each
 * to onMessage(), which dispatches to the on* handlers that fill the shared dialogue context under
 * mutex_. User calls (chooseCountry, requestPrice, confirm, viewHistory) build requests from that
 * context under mutex_ and send them through send(), which serialises socket writes on sendMutex_
 * and arms the answer deadline. running_ is the dialogue's switch: endDialogue() reports only when
 * its exchange turns it from true, so a close() already under way silences it. close() joins the
 * thread before the socket is closed and the context reset.
 */
#include "services/topup_client.h"

#include <cerrno>
#include <ctime>
#include <vector>

#include "records/sms_log_store.h"
#include "services/service_framing.h"

namespace talvo {
namespace {

constexpr char kCaption[] = "Top Up";
// Bytes taken per read; the FrameAssembler joins frames that arrive split across reads.
constexpr std::size_t kReceiveSize = 1024;
// How often receive() wakes without data to recheck running_ and the answer deadline, so a missed
// deadline is noticed at most about this late.
constexpr int kReceivePollMs = 100;

// An amount of money as a person types it: digits with at most one decimal point, above
// zero ("10", "2.50", ".5"). Anything else ("abc", "-5", "0.00", "1e3") is no amount.
bool isPositiveAmount(std::string_view amount) {
    // A second '.' falls to the else branch, so "1.2.3" is rejected; nonZero makes "0.00" fail
    // although it has digits.
    bool point = false, nonZero = false, digits = false;
    for (char c : amount) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            nonZero = nonZero || c != '0';
        } else {
            return false;
        }
    }
    // An empty string or a lone "." has no digits and is rejected.
    return digits && nonZero;
}

// The status code's decimal digit; anything else reads as 0 (failed).
int statusOf(const std::optional<std::string>& text) {
    // Only the first character counts: "30" reads as 3, a missing or empty status or "x" as 0.
    if (!text || text->empty() || (*text)[0] < '0' || (*text)[0] > '9') return 0;
    return (*text)[0] - '0';
}

// A message the phone waits for after one of its requests.
bool isAnswer(std::uint16_t type) {
    // Answers clear answerDue_ in onMessage; other types leave the deadline running.
    switch (type) {
        case topup::kChallenge:
        case topup::kLoginRefused:
        case topup::kCountries:
        case topup::kOperators:
        case topup::kQuote:
        case topup::kResult:
        case topup::kStatusList:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Compares by content, so a copy of one of the four texts also ends the dialogue;
// kTopUpNotConfigured and the progress texts do not.
bool endsTopUpDialogue(std::string_view text) {
    for (std::string_view ending :
         {kTopUpOffline, kTopUpConnectionLost, kTopUpNotResponding, kTopUpFlooded})
        if (text == ending) return true;
    return false;
}

// Nothing connects here; the first connection is made by open().
TopUpClient::TopUpClient(TopUpLogStore log, TopUpView& view, int connectTimeoutMs,
                         TopUpLimits limits)
    : log_(std::move(log)), view_(view), connectTimeoutMs_(connectTimeoutMs), limits_(limits) {}

// close() joins the receiving thread, so the thread never outlives the members it uses.
TopUpClient::~TopUpClient() {
    close();
}

bool TopUpClient::isOpen() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return open_;
}

bool TopUpClient::open(const Ipv4Endpoint& server, std::string_view userName,
                       std::string_view password) {
    std::thread finished;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // open_ is set at once, so a second open() while the first is still connecting returns
        // false.
        if (open_) return false;
        open_ = true;
        // The previous dialogue's context goes before the new credentials are stored.
        resetContext();
        userName_ = std::string(userName);
        password_ = std::string(password);
        // A dialogue whose connection failed may still have its thread ending.
        finished = std::move(receiver_);
    }
    // The old thread is joined before receiver_ is assigned again: assigning to a joinable
    // std::thread terminates the program.
    if (finished.joinable()) finished.join();
    {
        // The connection of a dialogue that ended by itself goes now that nothing uses it.
        std::lock_guard<std::mutex> guard(sendMutex_);
        // Closed under sendMutex_ so no send() is half-way through the old socket.
        socket_.close();
    }
    view_.showTopUpWaiting(true);
    // Set before the thread starts, so run()'s first check of running_ sees the new dialogue.
    running_ = true;
    std::lock_guard<std::mutex> guard(mutex_);
    // Stored under mutex_ because close() and open() move receiver_ out under the same lock.
    receiver_ = std::thread([this, server] { run(server); });
    return true;
}

// Clears the per-dialogue context; userName_ and password_ are set by open() right after, and
// pending_ and lastStatus_ are not cleared here.
void TopUpClient::resetContext() {
    token_.clear();
    nonce_.clear();
    amountUnit_.clear();
    costUnit_.clear();
    quoteAmount_.clear();
    transactionId_.clear();
    cost_.clear();
    message_.clear();
    detail_.clear();
    countries_.clear();
    operators_.clear();
    country_.clear();
    typedNumber_.clear();
    operatorName_.clear();
    serviceType_.clear();
    quotedOperator_.reset();
    quoted_ = false;
    progressOpen_ = false;
    answerDue_.reset();
    received_.clear();
}

void TopUpClient::run(Ipv4Endpoint server) {
    // Connecting on a local socket keeps socket_ closed for send() and close() until the
    // connection is whole.
    TcpSocket connection;
    bool connected = connection.connect(server, connectTimeoutMs_, &running_);
    // The window may have been closed while the connection was being made: then nothing is
    // said or sent.
    if (!running_) return;
    if (!connected) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // open_ is cleared so the user can open again; the finished thread stays in receiver_
            // and is joined by the next open() or close().
            open_ = false;
        }
        running_ = false;
        view_.showTopUpWaiting(false);
        view_.showTopUpMessage(kTopUpOffline, kCaption, TopUpIcon::Information);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(sendMutex_);
        if (!running_) return;  // close() has been and gone
        // Published only under sendMutex_, so send() and close() see socket_ either closed or
        // connected.
        socket_ = std::move(connection);
    }
    std::string userName;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        userName = userName_;
    }
    // The login awaits a challenge or a refusal, so it arms the deadline; receive() runs only if
    // the login went out.
    if (send(buildTopUpLogin(userName), true)) receive();
}

void TopUpClient::receive() {
    // Local, so a partial frame from a lost connection cannot leak into the next dialogue.
    FrameAssembler frames;
    std::uint8_t buffer[kReceiveSize];
    while (running_) {
        bool overdue;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // Checked every loop, at least each kReceivePollMs: with answerMs 10000 the dialogue
            // ends about 10.0 to 10.1 s after the request.
            overdue = answerDue_ && std::chrono::steady_clock::now() > *answerDue_;
        }
        if (overdue) {
            endDialogue(kTopUpNotResponding);
            return;
        }
        long n = socket_.receive(buffer, sizeof buffer, kReceivePollMs);
        // A quiet poll only loops back to the deadline and running_ checks.
        if (n == TcpSocket::kTimedOut) continue;
        if (n <= 0) {
            // The server closed or reset the connection (or the user is closing it).
            endDialogue(kTopUpConnectionLost);
            return;
        }
        frames.feed(buffer, static_cast<std::size_t>(n));
        while (running_) {
            auto message = frames.next();
            if (!message) break;
            // The first two bytes are the type; with sameKindMessages 16 the 17th message of one
            // kind since the last request ends the dialogue before it is handled.
            if (!countReceived(readBe16(message->data()))) {
                endDialogue(kTopUpFlooded);
                return;
            }
            // The inner loop drains every complete frame from one read and stops once a handler
            // has ended the dialogue.
            onMessage(message->data(), message->size());
        }
    }
}

bool TopUpClient::send(const Bytes& message, bool asksForAnswer) {
    int error = 0;
    {
        std::lock_guard<std::mutex> guard(sendMutex_);
        // Not connected yet, or closed: nothing to send on, nothing to end.
        if (!socket_.isOpen()) return false;
        // errno is read while still under the lock, right after sendAll, before anything else can
        // overwrite it.
        if (!socket_.sendAll(message.data(), message.size(), limits_.sendMs)) error = errno;
    }
    if (error != 0) {
        // A timed-out send means a server that stopped reading; any other error is a lost
        // connection.
        endDialogue(error == ETIMEDOUT ? kTopUpNotResponding : kTopUpConnectionLost);
        return false;
    }
    if (asksForAnswer) {
        std::lock_guard<std::mutex> guard(mutex_);
        // Replaces any earlier deadline, so only the newest request is timed.
        answerDue_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.answerMs);
    }
    return true;
}

bool TopUpClient::sendRequest(const Bytes& message) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The flood count restarts per user request; plain send() calls (challenge answer,
        // automatic country choice) keep counting.
        received_.clear();
    }
    return send(message, true);
}

void TopUpClient::endDialogue(const char* text) {
    if (!running_.exchange(false)) return;  // the user is closing it, or it has ended
    // Shutdown wakes the blocking receive so the receiving thread sees running_ false and leaves.
    socket_.shutdown();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // With open_ false a new open() is accepted.
        open_ = false;
        answerDue_.reset();
    }
    view_.showTopUpWaiting(false);
    view_.showTopUpMessage(text, kCaption, TopUpIcon::Stop);
}

bool TopUpClient::countReceived(std::uint16_t type) {
    std::lock_guard<std::mutex> guard(mutex_);
    // A new type starts at zero; pre-increment lets the 16th message pass and fails the 17th with
    // the default limit.
    return ++received_[type] <= limits_.sameKindMessages;
}

void TopUpClient::logRecord(const TopUpLogEntry& record) {
    bool logged;
    int error;
    {
        std::lock_guard<std::mutex> guard(logMutex_);
        logged = log_.logTopUp(record);
        // errno is read inside the lock right after the write, so writeProblem() gets that write's
        // error.
        error = errno;
    }
    if (logged)
        view_.topUpLogChanged();
    else
        view_.showTopUpMessage(log_.writeProblem(error), kCaption, TopUpIcon::Stop);
}

bool TopUpClient::chooseCountry(std::string_view name) {
    Bytes message;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = countries_.find(std::string(name));
        // The open_ check and the lookup share one lock, so the dialogue cannot close in between.
        if (!open_ || it == countries_.end()) return false;
        // Stored before the answer arrives, so onQuote can show the chosen country.
        country_ = it->first;
        message = buildTopUpCountryChoice(token_, userName_, password_, it->second);
    }
    view_.showTopUpWaiting(true);
    return sendRequest(message);
}

bool TopUpClient::requestPrice(std::string_view number, std::string_view amount,
                               std::string_view operatorName, std::string_view serviceType) {
    // The number and the amount are checked before any lock; view messages are shown outside
    // mutex_.
    if (number.empty()) {
        view_.showTopUpMessage("Please Enter a Valid Number", "Empty Number", TopUpIcon::Stop);
        return false;
    }
    if (!isPositiveAmount(amount)) {
        view_.showTopUpMessage("Please Enter a Valid Amount", "Empty Amount", TopUpIcon::Stop);
        return false;
    }
    Bytes message;
    {
        std::unique_lock<std::mutex> guard(mutex_);
        auto op = operators_.find(std::string(operatorName));
        // A closed dialogue returns false without a message; only a missing operator is told to
        // the user.
        if (!open_) return false;
        if (op == operators_.end()) {
            guard.unlock();
            view_.showTopUpMessage("Please Choose a Mobile Operator", "Mobile Operator",
                                   TopUpIcon::Stop);
            return false;
        }
        std::optional<std::uint16_t> typeId;
        auto type = op->second.serviceTypes.find(std::string(serviceType));
        // An unknown service type is no error: the price request goes without one and serviceType_
        // is left empty.
        if (type != op->second.serviceTypes.end()) typeId = type->second;
        typedNumber_ = std::string(number);
        operatorName_ = op->first;
        serviceType_ = typeId ? type->first : std::string();
        quotedOperator_ = op->second.id;
        // quoted_ stays false until onQuote answers this request, so confirm() cannot use an older
        // quote.
        quoted_ = false;
        message = buildTopUpPriceRequest(amount, op->second.id, typeId);
    }
    view_.showTopUpWaiting(true);
    return sendRequest(message);
}

bool TopUpClient::confirm() {
    Bytes message;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!open_ || !quoted_ || !quotedOperator_) return false;
        // Cleared so a second confirm() without a new quote returns false.
        quoted_ = false;
        // pending_ keeps the time, number and quoted amount for the log entry that onResult or
        // closeProgress writes later.
        pending_ = Pending{serviceLogTime(std::time(nullptr)), typedNumber_, quoteAmount_};
        progressOpen_ = true;
        // The amount sent is the quote's, not the one typed.
        message = buildTopUpRequest(*quotedOperator_, typedNumber_, quoteAmount_);
    }
    view_.showTopUpProgress(kTopUpInProgress);
    return sendRequest(message);
}

void TopUpClient::closeProgress() {
    TopUpLogEntry record;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Only acts while the progress window opened by confirm() is up.
        if (!progressOpen_) return;
        progressOpen_ = false;
        // Status 3 is the result onResult shows as pending; only that case is logged here, as
        // running, with the last transaction id and detail.
        if (lastStatus_ != 3 || !pending_) return;
        lastStatus_ = -1;
        record = {pending_->time, pending_->number, detail_,
                  kTopUpRunning,  transactionId_,   pending_->amount};
    }
    logRecord(record);
    view_.showTopUpMessage(kTopUpLeftRunning, kCaption, TopUpIcon::Information);
}

void TopUpClient::viewHistory() {
    std::vector<std::string> running;
    {
        std::lock_guard<std::mutex> guard(logMutex_);
        // The log is read under logMutex_ since onStatusList may be rewriting it.
        running = log_.runningTransactions();
    }
    std::string userName;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        userName = userName_;
    }
    // With no running transactions, or a request that could not be sent, the history shows at
    // once; otherwise onStatusList shows it after the answer.
    if (running.empty() || !sendRequest(buildTopUpStatusQuery(userName, running))) {
        view_.showTopUpHistory();
        return;
    }
    view_.showTopUpWaiting(true);
}

void TopUpClient::close() {
    std::thread receiver;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Nothing to do when no dialogue is open and no thread is left to join.
        if (!open_ && !receiver_.joinable()) return;
        receiver = std::move(receiver_);
    }
    {
        // The goodbye goes only when the server takes it at once: a sender held by a server
        // that does not read (or a full connection) is not waited for.
        std::unique_lock<std::mutex> sending(sendMutex_, std::try_to_lock);
        if (sending.owns_lock() && running_ && socket_.isOpen()) {
            Bytes goodbye = buildTopUpClose();
            socket_.sendAll(goodbye.data(), goodbye.size(), 0);
        }
    }
    // Cleared before shutdown, so the connection loss the receiving thread then sees hits
    // endDialogue's exchange and reports nothing.
    running_ = false;
    // Wakes the receiving thread and any sender at once; the socket is released only when
    // neither uses it any more.
    socket_.shutdown();
    // Joined before socket_.close() so the thread never reads from a closed socket.
    if (receiver.joinable()) receiver.join();
    {
        std::lock_guard<std::mutex> guard(sendMutex_);
        socket_.close();
    }
    std::lock_guard<std::mutex> guard(mutex_);
    open_ = false;
    // Reset after the join, so the finished thread cannot refill the context.
    resetContext();
}

void TopUpClient::onMessage(const std::uint8_t* data, std::size_t size) {
    auto message = readTopUpMessage(data, size);
    // A malformed frame is dropped without ending the dialogue.
    if (!message) return;
    const TopUpMessage& m = *message;
    if (isAnswer(m.type)) {
        // An answer: what the phone waits for now comes with the next request.
        std::lock_guard<std::mutex> guard(mutex_);
        answerDue_.reset();
    }
    if (m.key) {
        std::lock_guard<std::mutex> guard(mutex_);
        (m.type == topup::kChallenge ? nonce_ : token_) = *m.key;
    }
    switch (m.type) {
        case topup::kChallenge: {
            Bytes answer;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                answer = buildTopUpChallengeAnswer(nonce_, userName_, password_);
            }
            // Sent with send(), not sendRequest(), so repeated challenges keep counting toward the
            // flood limit.
            send(answer, true);
            break;
        }
        case topup::kLoginRefused:
            // The dialogue ends here; the server's hanging up after it is no news.
            if (running_.exchange(false)) socket_.shutdown();
            {
                std::lock_guard<std::mutex> guard(mutex_);
                open_ = false;
            }
            view_.showTopUpWaiting(false);
            view_.showTopUpMessage("Login Failed.", kCaption, TopUpIcon::Stop);
            view_.resetTopUpRequest();
            break;
        case topup::kCountries:
            onCountries(m);
            break;
        case topup::kOperators:
            onOperators(m);
            break;
        case topup::kQuote:
            onQuote(m);
            break;
        case topup::kResult:
            onResult(m);
            break;
        case topup::kStatusList:
            onStatusList(m);
            break;
        default:
            break;  // a type the phone does not know
    }
}

void TopUpClient::onCountries(const TopUpMessage& m) {
    std::vector<std::string> names;
    Bytes choice;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Keyed by name: a repeated name keeps its last id, and the names come out in sorted
        // order.
        countries_.clear();
        for (const TopUpEntry& e : m.countries) countries_[e.name] = e.id;
        for (const auto& [name, id] : countries_) names.push_back(name);
        if (!countries_.empty()) {
            // The first country by name is chosen automatically and its operators are requested.
            country_ = countries_.begin()->first;
            choice =
                buildTopUpCountryChoice(token_, userName_, password_, countries_.begin()->second);
        }
    }
    // No choice is sent when the list is empty.
    if (!choice.empty()) send(choice, true);
    view_.showTopUpWaiting(false);
    view_.showTopUpCountries(names);
}

void TopUpClient::onOperators(const TopUpMessage& m) {
    std::vector<TopUpOperatorChoice> shown;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        operators_.clear();
        for (const TopUpOperatorEntry& e : m.operators) {
            // A repeated operator name keeps the last entry's id and, since the types are cleared,
            // only that entry's service types.
            Operator& op = operators_[e.entry.name];
            op.id = e.entry.id;
            op.serviceTypes.clear();
            for (const TopUpEntry& t : e.serviceTypes) op.serviceTypes[t.name] = t.id;
        }
        for (const auto& [name, op] : operators_) {
            TopUpOperatorChoice choice{name, {}};
            for (const auto& [typeName, id] : op.serviceTypes)
                choice.serviceTypes.push_back(typeName);
            shown.push_back(std::move(choice));
        }
    }
    view_.showTopUpWaiting(false);
    view_.showTopUpOperators(shown);
}

void TopUpClient::onQuote(const TopUpMessage& m) {
    TopUpQuote quote;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Fields the quote leaves out keep their previous values.
        if (m.amountUnit) amountUnit_ = *m.amountUnit;
        if (m.costUnit) costUnit_ = *m.costUnit;
        if (m.quoteAmount) quoteAmount_ = *m.quoteAmount;
        if (m.cost) cost_ = *m.cost;
        if (m.message) message_ = *m.message;
        // A quote is confirmable only after a price request has set quotedOperator_.
        quoted_ = quotedOperator_.has_value();
        // Amount and cost are joined with their units, e.g. quoteAmount "10" and unit "USD" show
        // as "10 USD".
        quote = {typedNumber_, quoteAmount_ + " " + amountUnit_, country_, operatorName_,
                 serviceType_, cost_ + " " + costUnit_,          message_};
    }
    view_.showTopUpWaiting(false);
    view_.showTopUpQuote(quote);
}

void TopUpClient::onResult(const TopUpMessage& m) {
    // lastStatus_ keeps this status for closeProgress.
    int status = statusOf(m.status);
    std::optional<TopUpLogEntry> record;
    bool progressOpen;
    std::string text;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        lastStatus_ = status;
        if (m.transactionId) transactionId_ = *m.transactionId;
        if (m.detail) detail_ = *m.detail;
        if (m.message) message_ = *m.message;
        text = message_;
        progressOpen = progressOpen_;
        // A result for no request the phone sent is shown but not logged.
        if (status != 3 && pending_)
            record = TopUpLogEntry{pending_->time,         pending_->number, detail_,
                                   std::to_string(status), transactionId_,   pending_->amount};
    }
    // A pending result (3) is logged only when closeProgress runs, and only shown while the
    // progress window is open.
    if (status == 3) {
        if (progressOpen) view_.showTopUpPending(text);
        return;
    }
    // Other statuses are logged with the digit as text, e.g. status "1" logs "1".
    if (record) logRecord(*record);
    if (progressOpen)
        view_.showTopUpProgress(text);
    else
        view_.showTopUpMessage(text, "Top Up Response", TopUpIcon::Information);
}

void TopUpClient::onStatusList(const TopUpMessage& m) {
    std::optional<int> written;
    int error;
    {
        std::lock_guard<std::mutex> guard(logMutex_);
        // nullopt means the log could not be written; 0 means no record changed.
        written = log_.applyTopUpStatuses(m.attributes);
        error = errno;
    }
    if (written && *written > 0) view_.topUpLogChanged();
    if (!written) view_.showTopUpMessage(log_.writeProblem(error), kCaption, TopUpIcon::Stop);
    view_.showTopUpWaiting(false);
    // The history is shown in every case, after any error message.
    view_.showTopUpHistory();
}

}  // namespace talvo
