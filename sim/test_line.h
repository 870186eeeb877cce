#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/rtp_settings.h"
#include "sim/datagram_service.h"
#include "sim/ivr_prompt.h"
#include "sim/media_sockets.h"
#include "sim/operator_config.h"
#include "sim/operator_trace.h"
#include "sim/sip_datagram.h"
#include "sim/telephone_event_record.h"
#include "sim/timer_queue.h"

// The test numbers: lines the switch answers itself, so that a single phone can try calls.
//   echo   answers at once; its media socket sends every datagram back
//   IVR    answers at once, plays a short greeting and notes the keypad digits it gets
//   busy   486 Busy Here
//   ring   rings (180) and never answers; a CANCEL ends it with 200 and 487
//   delay  rings (180), then answers after the configured delay, with the echo's media
namespace talvo::sim {

enum class TestNumber { Echo, Ivr, Busy, Ring, Delay };

// The test number `number` dials, if it is one.
std::optional<TestNumber> testNumberFor(const OperatorOptions& options, std::string_view number);
const char* testNumberName(TestNumber kind);

// What every line uses of the operator.
struct TestLineServices {
    const OperatorConfig& config;
    TimerQueue& timers;
    MediaSockets& media;
    OperatorTrace& trace;
    std::vector<TelephoneEventRecord>& ivrEvents;
};

struct TestLineSetup {
    TestNumber kind = TestNumber::Echo;
    // The switch socket the caller talks to: the media socket is bound on its address.
    Ipv4Endpoint switchLocal;
    // How the caller frames and disguises its media; the IVR sends its greeting so.
    RtpSettings callerMedia;
};

// The answering side of one call to a test number. It gets the caller's requests and hands
// each answer text to `respond`, which passes it on to the caller like any callee's answer.
class TestLine {
  public:
    using Respond = std::function<void(const std::string& text)>;

    TestLine(const TestLineServices& services, const TestLineSetup& setup, Respond respond);
    ~TestLine();
    TestLine(const TestLine&) = delete;
    TestLine& operator=(const TestLine&) = delete;

    void onRequest(const SipDatagram& request);

  private:
    void onInvite(const SipDatagram& invite);
    void onCancel(const SipDatagram& cancel);
    void onBye(const SipDatagram& bye);
    bool needsMedia() const;
    bool openMedia();
    void closeMedia();
    void finish();
    void sendProgress(int status);
    void answerCall();
    void startPrompt();
    std::string answerTo(const SipDatagram& request, int status, std::string_view reason,
                         bool withSession) const;

    TestLineServices services_;
    TestLineSetup setup_;
    Respond respond_;
    std::optional<SipDatagram> invite_;
    std::string dialled_;
    Ipv4Endpoint callerMedia_;
    std::unique_ptr<DatagramService> mediaService_;
    std::optional<Ipv4Endpoint> mediaLocal_;
    std::unique_ptr<IvrPromptPlayer> prompt_;
    std::optional<TimerQueue::Id> answerTimer_;
    bool answered_ = false;
    bool ended_ = false;
};

}  // namespace talvo::sim
