/*
 * Runs the phone engine's socket side: the constructor draws the SIP and first media ports and
 * loads the directory server table, start() launches the SIP receive thread, and stop() tears
 * everything down in reverse. The receive thread binds the sockets, then loops between timersDue
 * (registration passes and retransmissions) and routeDatagram, which sorts each datagram by sender
 * into directory, SMS, balance or switch handling. Outgoing SIP goes through sendSip, which wraps
 * bytes when the service record asks for a prefix. State is read and changed under the recursive
 * mutex_, so these methods may call each other while it is held.
 */
#include "engine/phone_engine.h"

#include <algorithm>
#include <chrono>

#include "engine/balance.h"
#include "engine/registration_schedule.h"
#include "engine/wire_settings.h"
#include "platform/process_clock.h"
#include "platform/text_search.h"
#include "platform/thread_name.h"
#include "platform/win_rand.h"
#include "records/phone_book_lookup.h"
#include "sip/sip_identity.h"
#include "sip/wire_transform.h"

namespace talvo {

PhoneEngine::PhoneEngine(const Deployment& deployment, RecordFiles files, PhoneScreen& screen)
    : deployment_(deployment),
      screen_(screen),
      files_(std::move(files)),
      callLog_(std::make_unique<CallLogStore>(
          files_, [this](std::string_view number) { return lookupContactName(files_, number); })),
      callTimer_([this](const std::string& text) { screen_.showDuration(text); }),
      media_(std::make_unique<MediaPipeline>()) {
    // The SMS sender's outgoing requests are sent under the engine lock and dropped while no SMS
    // server address is in use (port 0).
    SmsSender::Hooks smsHooks;
    smsHooks.send = [this](const std::vector<std::uint8_t>& request) {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        if (smsServer_.port != 0) sendSip(smsServer_, request.data(), request.size());
    };
    smsHooks.showOutcome = [this](const std::string& text) { screen_.showSmsOutcome(text); };
    smsHooks.logChanged = [this] { screen_.smsLogChanged(); };
    sms_ = std::make_unique<SmsSender>(SmsLogStore(files_), std::move(smsHooks));
    topUp_ = std::make_unique<TopUpClient>(TopUpLogStore(files_), screen_);
    service_ = ServiceRecord::initial(deployment_);
    // Each engine starts a new SIP session with a fresh Call-ID number; resetServiceState does the
    // same.
    session_.reset(freshCallIdNumber());
    // The SIP port is 1000 plus the draw modulo 55530; bindWithRetry may move it upward if that
    // port is taken.
    localSipPort_ = rand15() % 55530 + 1000;
    int& mediaPort = localMediaPorts_[0];
    // Redraws the first media port until it differs from the SIP port, so the two sockets never
    // start on the same number.
    do {
        // Two statements: the draws must come in this order whatever the compiler does.
        int low = rand15() % 97;
        mediaPort = low + rand15() % 65530;
    } while (mediaPort == localSipPort_);
    // The directory servers come from the deployment and the server list file; resetServiceState
    // rebuilds them the same way.
    buildServerTable(directory_, deployment_, files_.readWhole(kServerListFile));
}

PhoneEngine::~PhoneEngine() {
    stop();
}

void PhoneEngine::configureAudio(std::unique_ptr<AudioEngine> audio, int endpointAudioMode,
                                 std::string inputDevice, std::vector<std::uint8_t> ringFrames) {
    media_->configure(std::move(audio), endpointAudioMode, std::move(inputDevice),
                      std::move(ringFrames));
}

void PhoneEngine::start() {
    // exchange makes a second start() a no-op while the thread runs.
    if (sipRunning_.exchange(true)) return;
    sipThread_ = std::thread([this] { sipReceiveLoop(); });
}

void PhoneEngine::stop() {
    // The flag is cleared and the loop woken before the join, otherwise the receive thread could
    // sleep on and the join would block; the socket is closed only after the join because the loop
    // reads from it.
    sipRunning_ = false;
    sipWake_.signal();
    if (sipThread_.joinable()) sipThread_.join();
    callTimer_.stop();
    sms_->stop();
    topUp_->close();
    media_->stop();
    sipSocket_.close();
}

void PhoneEngine::shutdown() {
    // Hanging up first lets the closing requests go out while the SIP socket is still open.
    hangUp();
    stop();
}

int PhoneEngine::localSipPort() const {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return localSipPort_;
}

int PhoneEngine::localMediaPort() const {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return localMediaPorts_[0];
}

void PhoneEngine::setAccount(const AccountBlock& account) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    bool newCredentials = std::string_view(account_.userName) != account.userName ||
                          std::string_view(account_.password) != account.password;
    account_ = account;
    // Only acts while a refusal backoff is running; a changed account with nothing refused keeps
    // the normal schedule.
    if (newCredentials && registerBackoffMs_ != 0) {
        // A refused PIN was replaced: try the new one at once, from a fresh challenge (the
        // front end sends it), and keep up the usual retries after it.
        registerRetryAtMs_ = 0;
        registerBackoffMs_ = 0;
        digest_.registerAuthPending = false;
        scheduleRegistrationPass(kRegisterRetryMs);
    }
}

AccountBlock PhoneEngine::account() const {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return account_;
}

void PhoneEngine::retryRegistrationNow() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // 0 means nothing was refused, so there is no wait to cut short.
    if (registerRetryAtMs_ == 0) return;
    // 1 keeps the refusal marked as non-zero while setting the retry moment to one already behind
    // the process clock.
    registerRetryAtMs_ = 1;
    scheduleRegistrationPass(0);
}

void PhoneEngine::bindWithRetry(UdpSocket& socket, int& port) {
    // Successive ports until one binds; the port finally bound is the one announced.
    while (!socket.bind(static_cast<std::uint16_t>(port)) && sipRunning_) {
        port = port >= 65535 ? 1024 : port + 1;
    }
}

// Runs on the SIP receive thread under the lock: opens and binds the SIP socket, binds media leg
// 0, then starts the media threads with the current speaker volume.
void PhoneEngine::constructL() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    sipSocket_.open();
    localAddress_ = localHostAddress();
    bindWithRetry(sipSocket_, localSipPort_);
    media_->bindLeg(0, localMediaPorts_[0], sipRunning_);
    socketsReady_ = true;
    payloadType_ = 18;
    media_->start(speakerVolume_);
}

void PhoneEngine::sipReceiveLoop() {
    nameThisThread("sip-receive");
    constructL();
    trace("Sip Provider constructL done");
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        sipThreadId_ = std::this_thread::get_id();
        // Makes the first registration pass due at once.
        nextRegistrationPassMs_ = processClockMs();
    }
    unsigned long step = 0;
    UdpSocket* sockets[] = {&sipSocket_};
    while (sipRunning_) {
        int waitMs = timersDue();
        bool ready[1] = {};
        // Asleep until a datagram comes, a timer falls due, or an operation or stop() wakes it.
        waitForDatagrams(sockets, ready, waitMs, &sipWake_);
        if (!sipRunning_) break;
        if (!ready[0]) continue;
        Ipv4Endpoint sender;
        // One byte is held back so routeDatagram can write a terminating NUL at data[n].
        long n = sipSocket_.receiveFrom(receiveBuffer_, sizeof receiveBuffer_ - 1, sender, 0);
        if (traceHook_) trace("Calling RunL " + std::to_string(++step));
        // Only a timeout is skipped; a negative error length still reaches routeDatagram, which
        // discards it.
        if (n != UdpSocket::kTimedOut) routeDatagram(sender, receiveBuffer_, n);
    }
}

int PhoneEngine::timersDue() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    long now = processClockMs();
    // A due pass may shorten sleepMs; the next pass is measured from the clock after the pass, not
    // before it.
    if (now >= nextRegistrationPassMs_) {
        int sleepMs = kDirectoryPassMs;
        registrationPass(sleepMs);
        now = processClockMs();
        nextRegistrationPassMs_ = now + sleepMs;
    }
    retransmitDue();
    // The wait is the shortest of the time to the next pass and every call's next retransmission,
    // clamped to 0..kLongestRegisterBackoffMs. Example: pass in 500 ms, one call resending in 120
    // ms, gives 120; an overdue pass gives 0.
    long waitMs = nextRegistrationPassMs_ - now;
    auto earliest = [&](const std::unique_ptr<Call>& call) {
        std::optional<long> due = call->msUntilRetransmission(now);
        if (due && *due < waitMs) waitMs = *due;
    };
    for (const auto& call : calls_) earliest(call);
    for (const auto& call : ended_) earliest(call);
    return static_cast<int>(std::clamp(waitMs, 0L, kLongestRegisterBackoffMs));
}

// Ended calls are included so a closing request whose answer is late is still sent again.
void PhoneEngine::retransmitDue() {
    long now = processClockMs();
    auto resend = [&](const std::unique_ptr<Call>& call) {
        if (const std::string* request = call->dueRetransmission(now)) sendToSwitch(*request);
    };
    for (const auto& call : calls_) resend(call);
    for (const auto& call : ended_) resend(call);
}

void PhoneEngine::scheduleRegistrationPass(long inMs) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    nextRegistrationPassMs_ = processClockMs() + inMs;
    // Wakes the sleeping loop so it recomputes its wait against the new deadline.
    sipWake_.signal();
}

void PhoneEngine::routeDatagram(const Ipv4Endpoint& sender, std::uint8_t* data, long length) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (length < 0) return;  // a receive error matches no sender
    auto n = static_cast<std::size_t>(length);
    // Caps the length so data[n] = 0 stays inside the 2048-byte receive buffer.
    if (n > 2047) n = 2047;
    bool handled = false;
    // A directory answer is parsed only when directoryRequests_ matches it to an outstanding
    // request, which also gives its header mode.
    for (const Ipv4Endpoint& server : directory_.servers) {
        if (server == sender) {
            noteReceived(DatagramPeer::Directory, sender, {reinterpret_cast<char*>(data), n});
            if (auto mode = directoryRequests_.answered(sender, n, processClockMs()))
                applyDirectoryAnswer(data, n, *mode);
            handled = true;
            break;
        }
    }
    // Checked even after a directory match, so an endpoint that is both directory and SMS server
    // gets both treatments.
    if (smsServer_.port != 0 && sender == smsServer_) {
        noteReceived(DatagramPeer::Sms, sender, {reinterpret_cast<char*>(data), n});
        sms_->onResult(data, n);
    }
    // Terminates the raw bytes before any unwrapping.
    data[n] = 0;
    if (handled) return;
    if (service_.hasPrefix()) {
        // Unwrapping can shorten the datagram, so n is replaced and the text terminated again.
        n = unwrapReceived(wireSettingsOf(service_), data, n);
        data[n] = 0;
    }
    std::string_view text = textUpToNul(std::string_view(reinterpret_cast<const char*>(data), n));
    if (balanceServer_.port != 0 && sender == balanceServer_) {
        noteReceived(DatagramPeer::Balance, sender, text);
        showBalanceText(text);
        return;
    }
    // Only datagrams from the switch reach SIP dispatch; those from any other unknown sender are
    // dropped.
    if (sender == switchDestination_) {
        noteReceived(DatagramPeer::Switch, sender, text);
        // In signalling mode 2 a switch text holding "STUN2=" also carries a directory answer: the
        // mode is switched to 2 and the bytes after the first six, the marker's length, are
        // parsed; the text is still dispatched as SIP afterwards.
        if (service_.signallingMode == 2 && containsNoCase(text, "STUN2=") != kNotFound) {
            setDirectoryMode(2);
            if (n > 6) applyDirectoryAnswer(data + 6, n - 6, directory_.mode);
        }
        dispatchSip(text);
    }
}

// A non-zero port on the endpoint means the server's address is in use; the service record's port
// only means it was named.
bool PhoneEngine::smsAvailable() const {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return smsServer_.port != 0;
}

bool PhoneEngine::topUpAvailable() const {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return topUpServer_.port != 0;
}

bool PhoneEngine::smsServerNamed() const {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return service_.smsPort != 0;
}

bool PhoneEngine::topUpServerNamed() const {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return service_.topUpPort != 0;
}

SmsStart PhoneEngine::startSms(std::string_view number, std::string_view text) {
    std::string userName;
    std::string callerId;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        // No server yields a default SmsStart.
        if (smsServer_.port == 0) return {};
        userName = account_.userName;
        callerId = account_.callerId;
    }
    // Outside the lock: a slot's last thread may be finishing a send, which takes it.
    return sms_->startInFreeSlot(number, text, userName, callerId);
}

bool PhoneEngine::openTopUp() {
    Ipv4Endpoint server;
    std::string userName;
    std::string password;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        server = topUpServer_;
        userName = account_.userName;
        password = account_.password;
    }
    if (server.port == 0) {
        screen_.showTopUpMessage(kTopUpNotConfigured, "Top Up", TopUpIcon::Information);
        return false;
    }
    // Outside the lock: the top-up thread's calls to the screen never take it.
    return topUp_->open(server, userName, password);
}

void PhoneEngine::sendSip(const Ipv4Endpoint& destination, const void* bytes, std::size_t length) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    const auto* message = static_cast<const std::uint8_t*>(bytes);
    // Diagnostics see the plain bytes, before any wrapping.
    if (diagnostics_) {
        diagnostics_->datagramSent(peerOf(destination), destination,
                                   {static_cast<const char*>(bytes), length});
    }
    if (!service_.hasPrefix()) {
        sipSocket_.sendTo(destination, message, length);
        return;
    }
    // sendBuffer_ is shared by every send; the lock keeps one wrap from overwriting another.
    wrapForSend(wireSettingsOf(service_), message, length, sendBuffer_);
    sipSocket_.sendTo(destination, sendBuffer_.data(), sendBuffer_.size());
}

DatagramPeer PhoneEngine::peerOf(const Ipv4Endpoint& endpoint) const {
    // The switch is checked first; servers with port 0 are skipped so an unset endpoint cannot
    // match.
    if (endpoint == switchDestination_) return DatagramPeer::Switch;
    if (balanceServer_.port != 0 && endpoint == balanceServer_) return DatagramPeer::Balance;
    if (smsServer_.port != 0 && endpoint == smsServer_) return DatagramPeer::Sms;
    for (const Ipv4Endpoint& server : directory_.servers)
        if (server == endpoint) return DatagramPeer::Directory;
    return DatagramPeer::Other;
}

// Returns to the unregistered, directory-mode-1 state: no switch, no wire transform, fresh digest
// and session, expiry 60, and the server table rebuilt.
void PhoneEngine::resetServiceState() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    service_.switchHost[0] = '\0';
    service_.switchPort = 0;
    directory_.mode = 1;
    idleState_ = CallState::None;
    registered_ = false;
    registerAttempts_ = 0;
    service_.prefixLength = 0;
    service_.suffixLength = 0;
    service_.mediaPrefixLength = 0;
    service_.wireXorMode = 0;
    service_.signallingMode = 0;
    digest_.reset();
    session_.reset(freshCallIdNumber());
    expiry_ = 60;
    buildServerTable(directory_, deployment_, files_.readWhole(kServerListFile));
}

void PhoneEngine::useServiceRecord(const ServiceRecord& record,
                                   const Ipv4Endpoint& switchDestination, bool registered) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // Installs the record and switch as if the directory had supplied them, rebuilding the server
    // addresses; the sockets are marked ready without binding anything.
    service_ = record;
    switchDestination_ = switchDestination;
    rebuildServerAddresses();
    registered_ = registered;
    idleState_ = registered ? CallState::Idle : CallState::None;
    socketsReady_ = true;
}

void PhoneEngine::showBalanceText(std::string_view text) {
    // Nothing is shown when balanceTextToShow finds no balance in the text.
    if (auto shown = balanceTextToShow(text)) screen_.showBalance(*shown);
}

void PhoneEngine::sendBalanceQuery() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // No query is built without a balance server address in use.
    if (balanceServer_.port == 0) return;
    auto query = buildBalanceQuery(account_.userName);
    sendSip(balanceServer_, query.data(), query.size());
}

}  // namespace talvo
