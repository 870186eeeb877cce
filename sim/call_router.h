#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sim/call.h"
#include "sim/forged_datagrams.h"
#include "sim/invite_challenge.h"
#include "sim/media_sockets.h"
#include "sim/operator_config.h"
#include "sim/operator_trace.h"
#include "sim/switch_service.h"
#include "sim/telephone_event_record.h"
#include "sim/test_line.h"
#include "sim/timer_queue.h"

namespace talvo::sim {

// The switch's call handling: a stateful proxy keyed by Call-ID between registered phones,
// and the test numbers the switch answers itself. It takes the switch's INVITE, ACK, BYE,
// CANCEL, REFER and in-dialog requests and every response (see call_router.cpp for how
// they are routed).
class CallRouter {
  public:
    // Calls kept at once; more are refused with 503.
    static constexpr std::size_t kMaxCalls = 256;
    // How long a finished call is remembered, to absorb the ACKs and repeated BYEs and
    // CANCELs that follow its end.
    static constexpr std::int64_t kLingerMs = 32000;

    CallRouter(const OperatorConfig& config, SwitchService& switchService, TimerQueue& timers,
               MediaSockets& media, OperatorTrace& trace);
    ~CallRouter();
    // How long after its INVITE a forged stranger says BYE.
    static constexpr std::int64_t kStrangerByeMs = 500;
    CallRouter(const CallRouter&) = delete;
    CallRouter& operator=(const CallRouter&) = delete;

    // The call with this Call-ID: one in progress if there is one, else the latest.
    const Call* find(std::string_view callId) const;
    std::size_t callCount() const { return calls_.size(); }
    // Every telephone event the IVR number received, oldest first.
    const std::vector<TelephoneEventRecord>& ivrEvents() const { return ivrEvents_; }

  private:
    using Exchange = SwitchService::Exchange;

    // Requests and responses from the phones (call_router.cpp).
    void onInvite(const SipDatagram& request, const Exchange& exchange);
    void onNewCall(const SipDatagram& invite, const Exchange& exchange);
    void onAck(const SipDatagram& request, const Exchange& exchange);
    void notifyCaller(Call& call);
    void onInDialog(const SipDatagram& request, const Exchange& exchange);
    void onResponse(const SipDatagram& response, const Exchange& exchange);
    void onLineResponse(std::uint64_t serial, const std::string& text);
    // Ending calls (call_ending.cpp).
    void onBye(const SipDatagram& request, const Exchange& exchange);
    void onCancel(const SipDatagram& request, const Exchange& exchange);
    bool onTransferBye(Call& call, Side side, const SipDatagram& bye, const Exchange& exchange);
    void endCall(Call& call);
    void forget(std::uint64_t serial);
    // Transfers (call_transfer.cpp).
    void onRefer(const SipDatagram& request, const Exchange& exchange);
    void placeTransferCall(Call& referred);
    void onPlacedCallAnswer(Call& placed, const SipDatagram& response);
    void dropPlacedCall(Call& referred);
    // A hostile switch (hostile_switch.cpp).
    void later(std::int64_t delayMs, TimerQueue::Action action);
    void sendLateChallenge(const Ipv4Endpoint& peer, const Ipv4Endpoint& local,
                           const std::string& text, const std::string& attempt);
    void noteForReplay(Call& call, const SipDatagram& response, const std::string& text);
    void scheduleForgeries(const Call& call);
    void sendForgery(ForgeKind kind, const ForgeScene& scene);
    bool onStrangerResponse(const SipDatagram& response);

    // Routing steps shared by them (call_router.cpp).
    // The call with this Call-ID that `peer` is a leg of (one in progress first, else the
    // latest), and the side `peer` is on.
    Call* findCall(std::string_view callId, const Ipv4Endpoint& peer, Side& side);
    Call* callBySerial(std::uint64_t serial);
    std::optional<Side> sideOf(const Call& call, const Ipv4Endpoint& peer) const;
    bool routable(std::string_view number) const;
    Call& openCall(const SipDatagram& invite, const CallLeg& caller, const CallLeg& callee);
    void attachLine(Call& call, TestNumber kind, const WireProfile& callerWire);
    void forwardRequest(Call& call, Side from, const SipDatagram& request);
    void answerForSwitch(Call& call, Side from, const SipDatagram& request);
    void handleResponse(Call& call, Side from, const SipDatagram& response);
    void noteInviteAnswer(Call& call, Side from, unsigned long cseq, const SipDatagram& response);
    void deliverResponse(Call& call, Side to, const SipDatagram& response);
    bool takeOwn(Call& call, Side from, const SipDatagram& response);
    bool sendToLeg(Call& call, Side to, const std::string& text);
    void sendOwn(Call& call, Side to, const std::string& method,
                 std::vector<std::string> extraLines = {}, std::string body = {});
    // The ACK of a final answer to the switch's own re-INVITE on `call`.
    void acknowledgeOwnInvite(Call& call, Side from, const SipDatagram& response);
    std::vector<std::string> answerLines(const Call& call, Side to, int status) const;
    void answer(const Exchange& exchange, const SipDatagram& request, int status,
                std::string_view reason);
    std::string describe(const Call& call, Side side) const;
    void note(const std::string& text) { trace_.note("route: " + text); }

    const OperatorConfig& config_;
    SwitchService& switch_;
    TimerQueue& timers_;
    MediaSockets& media_;
    OperatorTrace& trace_;
    InviteChallenge challenge_;
    std::map<std::uint64_t, std::unique_ptr<Call>> calls_;  // by serial
    std::uint64_t nextSerial_ = 1;
    std::vector<TelephoneEventRecord> ivrEvents_;
    unsigned long placedCalls_ = 0;
    // A stranger's dialog forged into a call: its INVITE, and the To of the phone's answer.
    struct StrangerDialog {
        ForgeScene scene;
        std::string invite;
        std::string phoneTo;
    };
    std::map<std::string, StrangerDialog> strangers_;  // by Call-ID
    std::set<TimerQueue::Id> lateTimers_;
};

}  // namespace talvo::sim
