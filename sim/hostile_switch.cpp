// The switch playing a broken or hostile peer, as the command line asks: an INVITE challenge
// sent late (--delay-challenge), a provisional answer sent again after the final one
// (--replay-provisional), and datagrams of other dialogs forged into a connected call
// (--forge). None of it changes how the calls themselves are routed.
#include <memory>

#include "sim/call_router.h"
#include "sim/sip_text_edit.h"
#include "sim/switch_requests.h"

namespace talvo::sim {
namespace {

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find("\r\n"));
}

}  // namespace

void CallRouter::later(std::int64_t delayMs, TimerQueue::Action action) {
    // The id is known only once the timer is set; the action looks it up when it runs.
    auto id = std::make_shared<TimerQueue::Id>(0);
    *id = timers_.after(delayMs, [this, id, action = std::move(action)] {
        lateTimers_.erase(*id);
        action();
    });
    lateTimers_.insert(*id);
}

// Whatever became of the call meanwhile: a late datagram is late.
void CallRouter::sendLateChallenge(const Ipv4Endpoint& peer, const Ipv4Endpoint& local,
                                   const std::string& text, const std::string& attempt) {
    const unsigned delay = config_.options.delayChallengeMs;
    note(attempt + ": challenged (" + std::to_string(config_.options.inviteChallenge) + "), " +
         std::to_string(delay) + " ms late");
    later(delay, [this, peer, local, text, attempt] {
        note(attempt + ": the late challenge goes out");
        switch_.sendTo(peer, local, text);
    });
}

void CallRouter::noteForReplay(Call& call, const SipDatagram& response, const std::string& text) {
    const unsigned delay = config_.options.replayProvisionalMs;
    const CSeqValue cseq = cseqOf(response);
    if (delay == 0 || cseq.method != "INVITE" || cseq.number != call.inviteCSeq) return;
    if (response.status < 200) {
        call.lastProvisional = text;
        return;
    }
    if (response.status >= 300 || call.lastProvisional.empty() || call.provisionalReplayed) return;
    call.provisionalReplayed = true;
    later(delay, [this, serial = call.serial] {
        Call* replayed = callBySerial(serial);
        if (!replayed) return;
        note("replay: " + firstLine(replayed->lastProvisional) + " -> " +
             describe(*replayed, Side::Caller));
        sendToLeg(*replayed, Side::Caller, replayed->lastProvisional);
    });
}

void CallRouter::scheduleForgeries(const Call& call) {
    const OperatorOptions& o = config_.options;
    const CallLeg& caller = call.leg(Side::Caller);
    if (o.forgeries.empty() || call.continues != 0 || !caller.isPhone()) return;
    for (const ForgeStep& step : o.forgeries) {
        ForgeScene scene;
        scene.callerNumber = caller.number;
        scene.calleeNumber = call.leg(Side::Callee).number;
        scene.phone = caller.peer;
        scene.switchLocal = caller.local;
        scene.phoneVia = headerOr(call.invite, "Via");
        scene.inviteCSeq = call.inviteCSeq;
        scene.registerCSeq = switch_.lastRegisterCSeq(caller.peer);
        scene.media = o.forgeMedia.value_or(Ipv4Endpoint{caller.local.address, 9});
        scene.framesPerPacket = o.framesPerPacket.value_or(4);
        scene.callId = foreignCallId(caller.local);
        scene.fromTag = newSwitchTag();
        scene.toTag = newSwitchTag();
        later(step.afterMs.value_or(o.forgeAfterMs),
              [this, kind = step.kind, scene] { sendForgery(kind, scene); });
    }
}

void CallRouter::sendForgery(ForgeKind kind, const ForgeScene& scene) {
    const std::string text = forgedDatagram(kind, scene);
    note("forge: " + std::string(forgeKindName(kind)) + " (Call-ID " + scene.callId + ") -> " +
         scene.callerNumber + " (" + formatEndpoint(scene.phone) + ")");
    switch_.sendTo(scene.phone, scene.switchLocal, text);
    if (kind != ForgeKind::Stranger) return;
    strangers_[scene.callId] = StrangerDialog{scene, text, ""};
    later(kStrangerByeMs, [this, callId = scene.callId] {
        auto found = strangers_.find(callId);
        if (found == strangers_.end()) return;
        const StrangerDialog& dialog = found->second;
        note("forge: stranger's BYE (Call-ID " + callId + ") -> " + dialog.scene.callerNumber);
        switch_.sendTo(dialog.scene.phone, dialog.scene.switchLocal,
                       strangerBye(dialog.scene, dialog.phoneTo));
    });
    later(kLingerMs, [this, callId = scene.callId] { strangers_.erase(callId); });
}

// The phone's answers in a stranger's dialog: the final answer to its INVITE is acknowledged
// as the stranger would; the rest ends here. False for answers of no such dialog.
bool CallRouter::onStrangerResponse(const SipDatagram& response) {
    auto found = strangers_.find(headerOr(response, "Call-ID"));
    if (found == strangers_.end()) return false;
    StrangerDialog& dialog = found->second;
    const CSeqValue cseq = cseqOf(response);
    note(std::to_string(response.status) + " to the stranger's " + cseq.method + " from " +
         dialog.scene.callerNumber);
    if (cseq.method != "INVITE" || response.status < 200) return true;
    dialog.phoneTo = headerOr(response, "To");
    if (auto invite = parseSipDatagram(dialog.invite))
        switch_.sendTo(dialog.scene.phone, dialog.scene.switchLocal,
                       ackForFailure(*invite, response));
    return true;
}

}  // namespace talvo::sim
