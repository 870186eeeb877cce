#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/account_block.h"
#include "engine/call/call.h"
#include "engine/call/call_host.h"
#include "engine/call_timer.h"
#include "engine/deployment.h"
#include "engine/diagnostic_sink.h"
#include "engine/directory_server_table.h"
#include "engine/directory_transactions.h"
#include "engine/engine_snapshot.h"
#include "engine/phone_screen.h"
#include "engine/service_record.h"
#include "engine/sip_session.h"
#include "media/media_pipeline.h"
#include "platform/ipv4.h"
#include "platform/udp_socket.h"
#include "platform/wake_signal.h"
#include "records/call_log_store.h"
#include "records/record_files.h"
#include "records/sms_log_store.h"
#include "records/topup_log_store.h"
#include "services/sms_sender.h"
#include "services/topup_client.h"
#include "sip/digest.h"
#include "sip/message_ids.h"
#include "sip/sip_identity.h"

namespace talvo {

inline constexpr char kServiceCacheFile[] = "STUN_INFO_TALVO PHONE";
inline constexpr char kServerListFile[] = "STUN_TALVO PHONE";
inline constexpr char kAccountFile[] = "ACCOUNT_INFO_TALVO PHONE";

// How a dial request went.
enum class DialResult {
    Sent,         // the INVITE went out
    Busy,         // not registered, or a call is in the way ("Dialer Busy...Please try later")
    EmptyNumber,  // nothing to dial
};

// How a conference request went.
enum class ConferenceResult {
    Calling,      // the first call is held and the number is being called
    NoCall,       // there is no connected call to add a party to
    Full,         // two calls already
    EmptyNumber,  // nothing to dial
};

// How a transfer request went.
enum class TransferResult {
    Sent,         // the REFER went out; the call ends when the switch accepts it
    NoCall,       // there is no connected call to hand over
    EmptyNumber,  // no number to hand it to
};

// The phone's engine: the SIP and media sockets, the service directory, registration, the
// service record and account, and the calls. Its threads:
//
//   SIP receive:   binds the sockets, then receives every datagram on the SIP socket and
//                  routes it by sender: directory, SMS and balance answers, and the switch's
//                  SIP texts, which go to registration, to a new incoming call, or to the call
//                  whose dialog they name. It keeps the registration schedule too (directory
//                  requests until the switch is known, then REGISTER) and sends a closing
//                  request again when its answer is late. Between those it sleeps: a datagram,
//                  the next timer or a wake-up (an operation that started a timer, stop) ends
//                  the sleep; nothing else does.
//   media:         the media pipeline's send and receive threads
//
// One lock guards the engine's state: every datagram is built and sent, and every call-state
// transition made, with it held. Front ends never take it: they call the operations below
// and read a snapshot.
class PhoneEngine : private CallHost {
  public:
    PhoneEngine(const Deployment& deployment, RecordFiles files, PhoneScreen& screen);
    ~PhoneEngine() override;
    PhoneEngine(const PhoneEngine&) = delete;
    PhoneEngine& operator=(const PhoneEngine&) = delete;

    // Before start(): the audio backend and capture mode of the media threads (without it
    // the media threads run with no sound devices).
    void configureAudio(std::unique_ptr<AudioEngine> audio, int endpointAudioMode,
                        std::string inputDevice, std::vector<std::uint8_t> ringFrames);
    // Starts the SIP receive thread (which binds the sockets and starts the media threads).
    void start();
    // Clears the running flags, wakes and joins the threads, closes the sockets.
    void stop();
    // The exit path: ends the calls in progress with their closing requests, then stops.
    void shutdown();

    // What the engine is doing now.
    EngineSnapshot snapshot() const;
    // A call is dialled, offered or up (the states in which hanging up means something).
    bool inCall() const;

    // Account and registration.
    void setAccount(const AccountBlock& account);
    AccountBlock account() const;
    // Registers now (a step of the registration schedule; also after the account changed).
    void sendRegistration();
    // After a refused PIN, tries again now instead of at the end of the wait.
    void retryRegistrationNow();

    // Calls.
    DialResult dial(std::string_view number);
    // Answers the offered call; false when none is offered.
    bool answer();
    // Ends every call: cancels, rejects or hangs up each as its state asks.
    void hangUp();
    // Ends the call `callId` (a CallView's id) alone.
    void hangUp(unsigned callId);
    // Holds the call, or takes it back; in a conference, both.
    void toggleHold();
    // Hands the call over to `number` (a blind transfer): for a call received here or placed
    // here alike.
    TransferResult transfer(std::string_view number);
    // Adds `number` to the connected call: holds it, calls the number on a second call, and
    // when that one connects takes the first back and bridges the two.
    ConferenceResult conference(std::string_view number);
    void setDoNotDisturb(bool on) { doNotDisturb_ = on; }
    // The incoming-call prompt closed: the ring on this phone's speaker stops.
    void stopLocalRing();
    // A keypad key during a call: 0-9, 10 for "*", 11 for "#".
    void queueDtmf(int event);
    // Mute for the calls in progress: their speech goes out as silence (see MediaPipeline).
    // False when there is no call; every new call starts unmuted.
    bool setMuted(bool muted);
    void setMicGain(int percent);
    void setSpeakerVolume(int level);
    // The speaker volume the playback takes when it starts next; nothing is applied now.
    void presetSpeakerVolume(int level);
    // A new speaker volume from the slider: the playback takes it at once only while a call's
    // sound plays; otherwise it keeps the one it has until the next move during a call.
    void changeSpeakerVolume(int level);
    CallLogStore& callLog() { return *callLog_; }

    // SMS: available once the directory named an SMS server. startSms sends `text` to
    // `number` in the first free slot of three (see SmsStart).
    bool smsAvailable() const;
    SmsStart startSms(std::string_view number, std::string_view text);
    SmsLogStore smsLog() const { return SmsLogStore(files_); }

    // Top-up: configured once the directory named a top-up server. openTopUp starts the
    // dialogue with the account's user name and PIN; without a server it shows the
    // not-configured message and returns false. The dialogue's other steps go to topUp().
    bool topUpAvailable() const;
    bool openTopUp();
    TopUpClient& topUp() { return *topUp_; }
    TopUpLogStore topUpLog() const { return TopUpLogStore(files_); }
    // Whether the service record names an SMS or a top-up server (from the directory or the
    // cache), even before the server's address is in use.
    bool smsServerNamed() const;
    bool topUpServerNamed() const;

    // Directory.
    void sendDirectoryRequest();
    void setDirectoryMode(int mode);
    void loadServiceCache();
    void resetServiceState();
    void sendBalanceQuery();

    // One received datagram, routed by sender (the body of the receive loop), and one SIP
    // text from the switch. Public for tools that feed the engine datagrams directly.
    void routeDatagram(const Ipv4Endpoint& sender, std::uint8_t* data, long length);
    void dispatchSip(std::string_view text);
    // Works with `record` as if the directory had sent it (the servers it names), with the
    // switch at `switchDestination`, registered or not: for tools that feed datagrams to an
    // engine that was never started.
    void useServiceRecord(const ServiceRecord& record, const Ipv4Endpoint& switchDestination,
                          bool registered);

    // The ports the SIP socket and the first media leg take (drawn when the engine is made).
    int localSipPort() const;
    int localMediaPort() const;

    // The screen and the record files.
    PhoneScreen& screen() { return screen_; }
    const RecordFiles& files() const { return files_; }

    // Trace texts of the engine's loops; nothing by default.
    void setTraceHook(void (*hook)(std::string_view)) { traceHook_ = hook; }
    // Every SIP datagram in and out and every media start and stop; none by default.
    void setDiagnosticSink(DiagnosticSink* sink) { diagnostics_ = sink; }

  private:
    // Threads and sockets (phone_engine.cpp).
    void sipReceiveLoop();
    // Runs the registration pass and the retransmissions that are due; returns the time to
    // the next one.
    int timersDue();
    // The next registration pass in `inMs`, the receive thread woken to take it up.
    void scheduleRegistrationPass(long inMs);
    void constructL();
    void bindWithRetry(UdpSocket& socket, int& port);
    void retransmitDue();
    void sendSip(const Ipv4Endpoint& destination, const void* bytes, std::size_t length);
    DatagramPeer peerOf(const Ipv4Endpoint& endpoint) const;
    void noteReceived(DatagramPeer peer, const Ipv4Endpoint& from, std::string_view bytes) {
        if (diagnostics_) diagnostics_->datagramReceived(peer, from, bytes);
    }
    void showBalanceText(std::string_view text);
    void trace(std::string_view text) {
        if (traceHook_) traceHook_(text);
    }

    // The registration schedule (registration_schedule.cpp) and the directory
    // (directory_client.cpp).
    void registrationPass(int& sleepMs);
    void rebuildServerAddresses();
    void rebuildSwitchDestination();
    // Parses a directory answer in header form `mode` (1: 20-byte header, 2: 4-byte header).
    void applyDirectoryAnswer(const std::uint8_t* data, std::size_t length, int mode);
    void runDirectoryFallback();
    void sendMode1Request();
    void sendMode2Request();

    // Registration's SIP steps (registration.cpp).
    void onRegisterOk(std::string_view text);
    void onRegisterChallenge(std::string_view text, int status);
    void onIntervalTooBrief(std::string_view text);
    void onTextRegistrationAnswer(std::string_view text, int status);
    void onRegistrationAccepted();
    void showBilling(std::string_view text);
    std::string registerCallId() const;

    // The dispatcher (sip_dispatcher.cpp): answers go to the request they answer, requests to
    // the dialog they name, before anything changes.
    void dispatchResponse(std::string_view text, int status, const MessageIds& ids);
    void dispatchRequest(std::string_view text, const MessageIds& ids);
    void onIncomingInvite(std::string_view text, const MessageIds& ids);
    // The live call with this Call-ID, else the latest ended one; nullptr when none.
    Call* callWithId(std::string_view callId);
    void answerWithOk(std::string_view request);
    void answerBusy(std::string_view request);

    // The calls (engine_calls.cpp).
    Call* firstCall() const { return calls_.empty() ? nullptr : calls_.front().get(); }
    std::optional<std::size_t> freeLeg() const;
    void retireEndedCalls();
    void showCallsAfterAnEnd();
    void showConferenceStatus();

    // CallHost (engine_calls.cpp).
    CallHost& callHost() { return *this; }
    void sendToSwitch(const std::string& message) override;
    SipIdentity sipIdentity() const override;
    const ServiceRecord& serviceRecord() const override { return service_; }
    const AccountBlock& accountBlock() const override { return account_; }
    DigestState& digestState() override { return digest_; }
    SipSession& sipSession() override { return session_; }
    PhoneScreen& phoneScreen() override { return screen_; }
    CallLogStore& callLogStore() override { return *callLog_; }
    MediaPipeline& mediaPipeline() override { return *media_; }
    int mediaPort(std::size_t leg) const override;
    RtpSettings rtpSettings(int dtmfPayloadType) const override;
    std::string shownName(std::string_view number) const override;
    void callConnected(Call& call) override;
    void callEnded(Call& call) override;
    void showConnected(Call& call) override;
    void mediaStarted(Call& call) override;
    void mediaStopped(Call& call) override;

    // ---- Guarded by mutex_ ---------------------------------------------------------------
    Deployment deployment_;
    ServiceRecord service_;
    AccountBlock account_;
    int localSipPort_ = 0;
    int localMediaPorts_[MediaPipeline::kLegs] = {};
    std::string localAddress_;
    Ipv4Endpoint switchDestination_{};
    Ipv4Endpoint smsServer_{};
    Ipv4Endpoint balanceServer_{};
    Ipv4Endpoint topUpServer_{};
    DirectoryState directory_;
    DirectoryTransactions directoryRequests_;
    bool socketsReady_ = false;

    // Registration.
    long nextRegistrationPassMs_ = 0;        // process clock
    CallState idleState_ = CallState::None;  // what the phone is without a call
    bool registered_ = false;
    int registerAttempts_ = 0;
    int expiry_ = 60;
    // After a refused PIN: no REGISTER before registerRetryAtMs_ (process clock); the wait
    // triples with each further refusal. Both 0 while nothing is refused.
    long registerRetryAtMs_ = 0;
    long registerBackoffMs_ = 0;
    SipSession session_;
    DigestState digest_;

    // The calls: the live ones, oldest first, and the last few ended ones, whose late answers
    // and repeated requests still find their dialog.
    std::vector<std::unique_ptr<Call>> calls_;
    std::deque<std::unique_ptr<Call>> ended_;
    unsigned nextCallId_ = 1;
    // A second call placed to join the first: when it connects, the first is taken back.
    unsigned joiningCallId_ = 0;
    bool conference_ = false;
    bool soundDevicesReported_ = false;  // the sound-device notice was shown for these calls

    int payloadType_ = 0;
    int speakerVolume_ = 65535;
    int micGain_ = 100;
    bool muted_ = false;

    // ---- Unguarded or guarded by their own means ----------------------------------------
    mutable std::recursive_mutex mutex_;
    PhoneScreen& screen_;
    RecordFiles files_;
    UdpSocket sipSocket_;

    std::atomic<bool> sipRunning_{false};
    WakeSignal sipWake_;
    std::thread sipThread_;
    std::thread::id sipThreadId_;  // under mutex_
    void (*traceHook_)(std::string_view) = nullptr;
    DiagnosticSink* diagnostics_ = nullptr;
    std::atomic<bool> doNotDisturb_{false};
    std::unique_ptr<CallLogStore> callLog_;
    CallTimer callTimer_;
    std::unique_ptr<MediaPipeline> media_;
    std::unique_ptr<SmsSender> sms_;
    std::unique_ptr<TopUpClient> topUp_;

    std::uint8_t receiveBuffer_[2048] = {};
    std::vector<std::uint8_t> sendBuffer_;
};

}  // namespace talvo
