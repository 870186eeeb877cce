#include "engine/phone_engine.h"

#include <chrono>

#include "engine/balance.h"
#include "engine/wire_settings.h"
#include "platform/process_clock.h"
#include "platform/win_rand.h"
#include "records/phone_book_lookup.h"
#include "sip/text_ops.h"
#include "sip/wire_transform.h"

namespace talvo {
namespace {
constexpr int kReceivePollMs = 200;
}

PhoneEngine::PhoneEngine(const Deployment& deployment_, RecordFiles files, PhoneScreen& screen)
    : deployment(deployment_),
      screen_(screen),
      files_(std::move(files)),
      callLog_(std::make_unique<CallLogStore>(
          files_, [this](std::string_view number) { return lookupContactName(files_, number); })),
      callTimer_([this](const std::string& text) { screen_.showDuration(text); }),
      media_(std::make_unique<MediaPipeline>()) {
    SmsSender::Hooks smsHooks;
    smsHooks.send = [this](const std::vector<std::uint8_t>& request) {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        if (smsServer.port != 0) sendSip(smsServer, request.data(), request.size());
    };
    smsHooks.showOutcome = [this](const std::string& text) { screen_.showSmsOutcome(text); };
    smsHooks.logChanged = [this] { screen_.smsLogChanged(); };
    sms_ = std::make_unique<SmsSender>(SmsLogStore(files_), std::move(smsHooks));
    topUp_ = std::make_unique<TopUpClient>(TopUpLogStore(files_), screen_);
    service = ServiceRecord::initial(deployment);
    dialog.reset(processClockMs());
    localSipPort = rand15() % 55530 + 1000;
    do {
        // Two statements: the draws must come in this order whatever the compiler does.
        int low = rand15() % 97;
        localMediaPort = low + rand15() % 65530;
    } while (localMediaPort == localSipPort);
    buildServerTable(directory, deployment, files_.readWhole(kServerListFile));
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
    if (sipRunning_.exchange(true)) return;
    sipThread_ = std::thread([this] { sipReceiveLoop(); });
}

void PhoneEngine::stop() {
    sipRunning_ = false;
    // The receive loop wakes at least every kReceivePollMs to look at its flag; once it has
    // ended, no registration thread can be started any more.
    if (sipThread_.joinable()) sipThread_.join();
    {
        std::lock_guard<std::mutex> guard(sleepMutex_);
        registrationRunning_ = false;
    }
    sleepWake_.notify_all();
    if (registrationThread_.joinable()) registrationThread_.join();
    sms_->stop();
    topUp_->close();
    media_->stop();
    sipSocket_.close();
}

void PhoneEngine::setAccount(const AccountBlock& account_) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    bool newCredentials = std::string_view(account.userName) != account_.userName ||
                          std::string_view(account.password) != account_.password;
    account = account_;
    if (newCredentials && registerBackoffMs != 0) {
        // A refused PIN was replaced: try the new one at once, from a fresh challenge.
        registerRetryAtMs = 0;
        registerBackoffMs = 0;
        digest.registerAuthPending = false;
    }
}

void PhoneEngine::bindWithRetry(UdpSocket& socket, int& port) {
    // Successive ports until one binds; the port finally bound is the one announced.
    while (!socket.bind(static_cast<std::uint16_t>(port)) && sipRunning_) {
        port = port >= 65535 ? 1024 : port + 1;
    }
}

void PhoneEngine::constructL() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    sipSocket_.open();
    localAddress = localHostAddress();
    bindWithRetry(sipSocket_, localSipPort);
    media_->bindLeg(0, localMediaPort, sipRunning_);
    socketsReady = true;
    payloadType = 18;
    media_->start(speakerVolume);
}

void PhoneEngine::sipReceiveLoop() {
    constructL();
    trace("Sip Provider constructL done");
    registrationRunning_ = true;
    registrationThread_ = std::thread([this] { registrationLoop(); });
    unsigned long step = 0;
    while (sipRunning_) {
        trace("Calling RunL " + std::to_string(++step));
        Ipv4Endpoint sender;
        int waitMs = kReceivePollMs;
        {
            std::lock_guard<std::recursive_mutex> guard(mutex_);
            long due = closing_.msUntilDue(processClockMs());
            if (due >= 0 && due < waitMs) waitMs = static_cast<int>(due);
        }
        long n = sipSocket_.receiveFrom(receiveBuffer_, sizeof receiveBuffer_ - 1, sender, waitMs);
        if (!sipRunning_) break;
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        if (n != -2) routeDatagram(sender, receiveBuffer_, n);
        retransmitDue();
    }
}

void PhoneEngine::retransmitDue() {
    if (const std::string* request = closing_.due(processClockMs())) sendText(*request);
}

void PhoneEngine::routeDatagram(const Ipv4Endpoint& sender, std::uint8_t* data, long length) {
    if (length < 0) return;  // a receive error matches no sender
    auto n = static_cast<std::size_t>(length);
    if (n > 2047) n = 2047;
    bool handled = false;
    for (const Ipv4Endpoint& server : directory.servers) {
        if (server == sender) {
            noteReceived(DatagramPeer::Directory, sender, {reinterpret_cast<char*>(data), n});
            if (auto mode = directoryRequests_.answered(sender, n, processClockMs()))
                applyDirectoryAnswer(data, n, *mode);
            handled = true;
            break;
        }
    }
    if (smsServer.port != 0 && sender == smsServer) {
        noteReceived(DatagramPeer::Sms, sender, {reinterpret_cast<char*>(data), n});
        sms_->onResult(data, n);
    }
    data[n] = 0;
    if (handled) return;
    if (service.hasPrefix()) {
        n = unwrapReceived(wireSettingsOf(service), data, n);
        data[n] = 0;
    }
    std::string_view text = textUpToNul(std::string_view(reinterpret_cast<const char*>(data), n));
    if (balanceServer.port != 0 && sender == balanceServer) {
        noteReceived(DatagramPeer::Balance, sender, text);
        showBalanceText(text);
        return;
    }
    if (sender == switchDestination) {
        noteReceived(DatagramPeer::Switch, sender, text);
        if (service.signallingMode == 2 && containsNoCase(text, "STUN2=") != kNotFound) {
            setDirectoryMode(2);
            if (n > 6) applyDirectoryAnswer(data + 6, n - 6, directory.mode);
        }
        dispatchSip(text);
    }
}

bool PhoneEngine::startSms(std::string_view number, std::string_view text, int slot) {
    std::string userName;
    std::string callerId;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        if (smsServer.port == 0) return false;
        userName = account.userName;
        callerId = account.callerId;
    }
    // Outside the lock: a slot's last thread may be finishing a send, which takes it.
    return sms_->start(slot, number, text, userName, callerId);
}

bool PhoneEngine::openTopUp() {
    Ipv4Endpoint server;
    std::string userName;
    std::string password;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        server = topUpServer;
        userName = account.userName;
        password = account.password;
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
    if (diagnostics_) {
        diagnostics_->datagramSent(peerOf(destination), destination,
                                   {static_cast<const char*>(bytes), length});
    }
    if (!service.hasPrefix()) {
        sipSocket_.sendTo(destination, message, length);
        return;
    }
    wrapForSend(wireSettingsOf(service), message, length, sendBuffer_);
    sipSocket_.sendTo(destination, sendBuffer_.data(), sendBuffer_.size());
}

DatagramPeer PhoneEngine::peerOf(const Ipv4Endpoint& endpoint) const {
    if (endpoint == switchDestination) return DatagramPeer::Switch;
    if (balanceServer.port != 0 && endpoint == balanceServer) return DatagramPeer::Balance;
    if (smsServer.port != 0 && endpoint == smsServer) return DatagramPeer::Sms;
    for (const Ipv4Endpoint& server : directory.servers)
        if (server == endpoint) return DatagramPeer::Directory;
    return DatagramPeer::Other;
}

void PhoneEngine::resetServiceState() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    service.switchHost[0] = '\0';
    service.switchPort = 0;
    directory.mode = 1;
    callState = kCallNone;
    registered = false;
    registerAttempts = 0;
    service.prefixLength = 0;
    service.suffixLength = 0;
    service.mediaPrefixLength = 0;
    service.wireXorMode = 0;
    service.signallingMode = 0;
    mediaActive = false;
    digest.reset();
    dialog.reset(processClockMs());
    expiry = 60;
    buildServerTable(directory, deployment, files_.readWhole(kServerListFile));
}

void PhoneEngine::showBalanceText(std::string_view text) {
    if (auto shown = balanceTextToShow(text)) screen_.showBalance(*shown);
}

void PhoneEngine::sendBalanceQuery() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (balanceServer.port == 0) return;
    auto query = buildBalanceQuery(account.userName);
    sendSip(balanceServer, query.data(), query.size());
}

}  // namespace talvo
