#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/account_block.h"
#include "engine/call_timer.h"
#include "engine/deployment.h"
#include "engine/diagnostic_sink.h"
#include "engine/directory_server_table.h"
#include "engine/directory_transactions.h"
#include "engine/phone_screen.h"
#include "engine/request_retransmission.h"
#include "engine/service_record.h"
#include "engine/sip_dialog_state.h"
#include "media/media_pipeline.h"
#include "platform/ipv4.h"
#include "platform/udp_socket.h"
#include "records/call_log_store.h"
#include "records/record_files.h"
#include "records/sms_log_store.h"
#include "records/topup_log_store.h"
#include "services/sms_sender.h"
#include "services/topup_client.h"
#include "sip/dialog_route.h"
#include "sip/digest.h"
#include "sip/message_ids.h"
#include "sip/sip_identity.h"

namespace talvo {

struct MediaOptionMarkers;

inline constexpr char kServiceCacheFile[] = "STUN_INFO_TALVO PHONE";
inline constexpr char kServerListFile[] = "STUN_TALVO PHONE";
inline constexpr char kAccountFile[] = "ACCOUNT_INFO_TALVO PHONE";

// Call states; 180 and 183 are the SIP status codes themselves.
enum CallStateValue : int {
    kCallNone = 0,
    kCallIdle = 1,
    kCallCalling = 2,
    kCallConnected = 6,
    kCallIncoming = 8,
    kCallRinging = 180,
    kCallProgressing = 183,
};

// The phone's one central object: service record, account, sockets, server addresses,
// registration and call state. Its threads:
//
//   SIP receive:   binds both sockets, starts the registration thread, then receives every
//                  datagram on the SIP socket and routes it by sender
//   registration:  directory requests until the switch is known, then REGISTER on schedule
//
// Data protected by the engine lock: everything below `Guarded state`. Every datagram is
// built and sent, and every call-state transition made, with the lock held.
class PhoneEngine {
  public:
    PhoneEngine(const Deployment& deployment, RecordFiles files, PhoneScreen& screen);
    ~PhoneEngine();
    PhoneEngine(const PhoneEngine&) = delete;
    PhoneEngine& operator=(const PhoneEngine&) = delete;

    // Before start(): the audio backend and capture mode of the media threads (without it
    // the media threads run with no sound devices).
    void configureAudio(std::unique_ptr<AudioEngine> audio, int endpointAudioMode,
                        std::string inputDevice, std::vector<std::uint8_t> ringFrames);
    // Starts the SIP receive thread (which binds the sockets and starts the others).
    void start();
    // Clears the running flags, wakes and joins the threads, closes the sockets.
    void stop();
    // The exit path: ends a call in progress with its closing request, then stops.
    void shutdown();

    std::recursive_mutex& lock() const { return mutex_; }

    // Account and registration.
    void setAccount(const AccountBlock& account);
    void sendRegistration();
    void onRegistrationAccepted();

    // Calls. dial returns 1 when the INVITE went out, -3 for an empty number, -2 when the
    // phone is busy or not registered; answer returns 1 when an offered call was answered.
    int dial(std::string_view number);
    int answer();
    void hangUp();
    void toggleHold();
    // Hands the current (received) call over to `number`.
    void transfer(std::string_view number);
    // The conference dialog's "Add/Call": a second leg on an engine of its own.
    void openConferenceLeg(std::string_view number);
    void setDoNotDisturb(bool on) { doNotDisturb_ = on; }
    // A keypad key during a call: 0-9, 10 for "*", 11 for "#".
    void queueDtmf(int event);
    void setMicGain(int percent);
    void setSpeakerVolume(int level);
    // A call is dialled, offered or up (the states in which hanging up means something).
    bool inCall() const {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        return callState != kCallNone && callState != kCallIdle;
    }
    CallLogStore& callLog() { return *callLog_; }

    // SMS: available once the directory named an SMS server. startSms sends `text` to
    // `number` in slot 1 to 3; false when it is not sent (empty number or text, busy slot).
    bool smsAvailable() const {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        return smsServer.port != 0;
    }
    bool startSms(std::string_view number, std::string_view text, int slot);
    SmsLogStore smsLog() const { return SmsLogStore(files_); }

    // Top-up: configured once the directory named a top-up server. openTopUp starts the
    // dialogue with the account's user name and PIN; without a server it shows the
    // not-configured message and returns false. The dialogue's other steps go to topUp().
    bool topUpAvailable() const {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        return topUpServer.port != 0;
    }
    bool openTopUp();
    TopUpClient& topUp() { return *topUp_; }
    TopUpLogStore topUpLog() const { return TopUpLogStore(files_); }

    // Directory.
    void sendDirectoryRequest();
    void setDirectoryMode(int mode);
    void loadServiceCache();
    void resetServiceState();
    void sendBalanceQuery();

    // Every datagram to the switch, the directory and the operator servers goes out here,
    // through the wire transform once a prefix is known.
    void sendSip(const Ipv4Endpoint& destination, const void* bytes, std::size_t length);

    // One received datagram, routed by sender (the body of the receive loop).
    void routeDatagram(const Ipv4Endpoint& sender, std::uint8_t* data, long length);
    void dispatchSip(std::string_view text);

    // The screen and the record files.
    PhoneScreen& screen() { return screen_; }
    const RecordFiles& files() const { return files_; }

    // Trace texts of the engine's loops; nothing by default.
    void setTraceHook(void (*hook)(std::string_view)) { traceHook_ = hook; }
    // The diagnostic log's view of the datagrams and the media; none by default. Set before
    // start().
    void setDiagnosticSink(DiagnosticSink* sink) { diagnostics_ = sink; }

    // ---- Guarded state ------------------------------------------------------------------
    Deployment deployment;
    ServiceRecord service;
    AccountBlock account;

    int localSipPort = 0;
    int localMediaPort = 0;
    std::string localAddress;
    Ipv4Endpoint switchDestination{};
    Ipv4Endpoint smsServer{};
    Ipv4Endpoint balanceServer{};
    Ipv4Endpoint topUpServer{};
    DirectoryState directory;
    bool socketsReady = false;

    int callState = kCallNone;
    bool registered = false;
    int registerAttempts = 0;
    int expiry = 60;
    // After a refused PIN: no REGISTER before registerRetryAtMs (process clock); the wait
    // triples with each further refusal. Both 0 while nothing is refused.
    long registerRetryAtMs = 0;
    long registerBackoffMs = 0;
    SipDialogState dialog;
    DigestState digest;

    // The current call.
    bool isIncoming = false;
    bool isIvrCall = false;
    std::string storedInvite;  // the INVITE that offered the current incoming call
    std::string remoteMediaAddress;
    std::uint32_t remoteMediaPort = 0;
    Ipv4Endpoint mediaDestination{};
    bool callTimerRunning = false;
    long callStartTicks = 0;
    bool localRingPlayback = false;
    bool isHeld = false;

    int payloadType = 0;
    int dtmfPayloadType = 101;
    int speakerVolume = 65535;
    int micGain = 100;
    bool mediaActive = false;
    bool soundDevicesReported = false;  // the sound-device notice was shown for this call

  private:
    void sipReceiveLoop();
    void registrationLoop();
    void registrationPass(int& sleepMs);
    void constructL();
    void bindWithRetry(UdpSocket& socket, int& port);
    void rebuildServerAddresses();
    void rebuildSwitchDestination();
    // Parses a directory answer in header form `mode` (1: 20-byte header, 2: 4-byte header).
    void applyDirectoryAnswer(const std::uint8_t* data, std::size_t length, int mode);
    void runDirectoryFallback();
    void sendMode1Request();
    void sendMode2Request();
    void showBalanceText(std::string_view text);
    void trace(std::string_view text) {
        if (traceHook_) traceHook_(text);
    }
    DatagramPeer peerOf(const Ipv4Endpoint& endpoint) const;
    void noteReceived(DatagramPeer peer, const Ipv4Endpoint& from, std::string_view bytes) {
        if (diagnostics_) diagnostics_->datagramReceived(peer, from, bytes);
    }

    // The dispatcher's two halves: answers are matched to the request they answer, requests
    // to the dialog they name, before anything changes.
    void dispatchResponse(std::string_view text, int status, const MessageIds& ids);
    void dispatchRequest(std::string_view text, const MessageIds& ids);
    void onInviteResponse(std::string_view text, int status, const MessageIds& ids);
    void onAnswerToEndedCall(std::string_view text, int status);
    bool callInSetup() const;
    // `inDialog`: a request within the call's dialog (re-INVITE, BYE) rather than the
    // offering INVITE or its CANCEL.
    bool requestNamesCurrentCall(const MessageIds& ids, bool inDialog) const;
    bool namesEndedCall(const MessageIds& ids) const;
    std::string registerCallId() const;

    // Registration steps of the dispatcher.
    void onRegisterOk(std::string_view text);
    void onRegisterChallenge(std::string_view text, int status);
    void onIntervalTooBrief(std::string_view text);
    void onTextRegistrationAnswer(std::string_view text, int status);
    void showBilling(std::string_view text);
    SipIdentity sipIdentity() const;

    // Call steps of the dispatcher.
    void onTransferAccepted();
    void onInviteSuccess(std::string_view text);
    void onByeAccepted();
    void onCancelAccepted(std::string_view text);
    void onIncomingInvite(std::string_view text);
    void answerWithOk(std::string_view request);
    void onProvisional(std::string_view text, int status);
    void onInviteFailure(std::string_view text);
    void onInviteChallenge(std::string_view text);
    void onRemoteBye(std::string_view text);
    void onRemoteCancel(std::string_view text);
    void onRequestTerminated(std::string_view text);

    // Call control internals.
    void sendInvite(std::string_view target, unsigned long cseq);
    // `route` and `branch` for a re-INVITE that follows a route set or answers a challenge;
    // otherwise the INVITE goes to the target at the switch with the call's INVITE branch.
    void sendInviteRequest(std::string_view target, std::string_view toTag, unsigned long cseq,
                           const std::string& body, const DialogRoute* route = nullptr,
                           std::string_view branch = {});
    void sendReInvite(bool hold, bool answersChallenge);
    // The answers to a hold or resume re-INVITE.
    void onReInviteSuccess(std::string_view text);
    void onReInviteChallenge(std::string_view text, int status);
    void onReInviteFailure(std::string_view text, int status);
    void onReInviteRefused(int status);
    void ackReInviteAnswer(std::string_view text, int status);
    // Where requests within the call's dialog go when a proxy record-routed it; nullopt when
    // none did.
    std::optional<DialogRoute> dialogRoute() const;
    // "sip:" userName "@" localAddress ":" localSipPort
    std::string localContactUri() const;
    void sendAck(std::string_view response);
    void sendText(const std::string& message);
    // The BYE (answered call) or CANCEL (unanswered) of the current dialog.
    std::string closingRequest(bool bye) const;
    // Sends the copies of `closingRequest` that are due (the receive loop's timer).
    void retransmitDue();
    // The 183 to an offered INVITE, with the local session and the media options.
    void sendSessionProgress(std::string_view invite);
    MediaOptionMarkers mediaOptionMarkers() const;
    void startMedia();
    void endCall();
    bool startMediaSession();
    void stopMediaSession();
    // Once per call: tells the user which sound device the call goes on without.
    void reportMissingSoundDevices();
    void startRinging();
    void stopRinging();
    std::string sessionBody(bool hold, bool resume) const;
    std::string shownName(std::string_view number) const;
    void readDialogTarget(std::string_view text, std::size_t tagLimit);
    // The remote number and tag of a provisional or final answer to the call's INVITE.
    void noteDialogAnswer(std::string_view text, std::size_t tagLimit);
    void applyPeerSession(std::string_view text);
    void showRateAndTalkTime(std::string_view text, bool provisional);

    mutable std::recursive_mutex mutex_;
    PhoneScreen& screen_;
    RecordFiles files_;
    UdpSocket sipSocket_;

    std::atomic<bool> sipRunning_{false};
    std::atomic<bool> registrationRunning_{false};
    std::mutex sleepMutex_;
    std::condition_variable sleepWake_;
    std::thread sipThread_;
    std::thread registrationThread_;
    void (*traceHook_)(std::string_view) = nullptr;
    DiagnosticSink* diagnostics_ = nullptr;
    std::atomic<bool> doNotDisturb_{false};
    std::unique_ptr<CallLogStore> callLog_;
    CallTimer callTimer_;
    std::unique_ptr<PhoneEngine> conferenceLeg_;
    std::unique_ptr<MediaPipeline> media_;
    std::unique_ptr<SmsSender> sms_;
    std::unique_ptr<TopUpClient> topUp_;
    RequestRetransmission closing_;  // the last BYE or CANCEL, until its final answer
    DirectoryTransactions directoryRequests_;

    std::uint8_t receiveBuffer_[2048] = {};
    std::vector<std::uint8_t> sendBuffer_;
};

}  // namespace talvo
