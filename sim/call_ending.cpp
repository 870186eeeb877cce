// How calls end: BYE and CANCEL between the legs, and how long a finished call is kept.
#include "sim/call_router.h"
#include "sim/sip_answer.h"
#include "sim/sip_text_edit.h"
#include "sim/switch_requests.h"

namespace talvo::sim {

void CallRouter::onBye(const SipDatagram& request, const Exchange& exchange) {
    Side side = Side::Caller;
    Call* call = findCall(headerOr(request, "Call-ID"), exchange.in.from, side);
    if (!call) {
        note("BYE from " + formatEndpoint(exchange.in.from) + ": no call of its, 481");
        return answer(exchange, request, 481, "Call/Transaction Does Not Exist");
    }
    if (onTransferBye(*call, side, request, exchange)) return;
    if (call->phase == CallPhase::Ended) {
        // The phone sends its BYE twice; the second finds the call over.
        note("BYE " + call->leg(side).number + " answered by the switch: the call is over");
        return answer(exchange, request, 200, "OK");
    }
    forwardRequest(*call, side, request);
}

// The BYEs that end a transfer's legs. False when `bye` is an ordinary one.
bool CallRouter::onTransferBye(Call& call, Side side, const SipDatagram& bye,
                               const Exchange& exchange) {
    const std::string& number = call.leg(side).number;
    if (call.hasLeft(side)) {
        note("BYE " + number + " answered by the switch: it has left the call");
        answer(exchange, bye, 200, "OK");
        return true;
    }
    if (call.transfer && side == call.transfer->referrer) {
        note("BYE " + number + " answered by the switch: transfer of " +
             call.leg(otherSide(side)).number + " to " + call.transfer->target);
        answer(exchange, bye, 200, "OK");
        call.setLeft(side);
        placeTransferCall(call);
        return true;
    }
    if (call.hasLeft(otherSide(side)) && call.phase != CallPhase::Ended) {
        // The transferred party hangs up: so does the call placed for it.
        note("BYE " + number + " answered by the switch: the transferred call ends");
        answer(exchange, bye, 200, "OK");
        dropPlacedCall(call);
        endCall(call);
        return true;
    }
    if (call.continues != 0 && side == Side::Callee && call.phase != CallPhase::Ended) {
        // The transfer's target hangs up: the switch tells the party it was put through for.
        note("BYE " + number + " answered by the switch: the transferred party is told");
        answer(exchange, bye, 200, "OK");
        endCall(call);
        if (Call* referred = callBySerial(call.continues); referred && referred->transfer) {
            if (referred->phase != CallPhase::Ended)
                sendOwn(*referred, otherSide(referred->transfer->referrer), "BYE");
            endCall(*referred);
        }
        return true;
    }
    return false;
}

void CallRouter::onCancel(const SipDatagram& request, const Exchange& exchange) {
    Side side = Side::Caller;
    Call* call = findCall(headerOr(request, "Call-ID"), exchange.in.from, side);
    if (!call || side != Side::Caller) {
        note("CANCEL from " + formatEndpoint(exchange.in.from) + ": no call it placed, 481");
        return answer(exchange, request, 481, "Call/Transaction Does Not Exist");
    }
    answer(exchange, request, 200, "OK");
    if (call->phase == CallPhase::Answered) {
        // Too late to cancel: the caller ends its side on the 200 above, the callee gets a BYE.
        note("CANCEL " + call->leg(Side::Caller).number + " after the answer: the call ends");
        sendOwn(*call, Side::Callee, "BYE");
        endCall(*call);
    } else if (call->phase == CallPhase::Offered && !call->cancelForwarded) {
        call->cancelForwarded = true;
        forwardRequest(*call, Side::Caller, request);
    }
}

void CallRouter::endCall(Call& call) {
    call.phase = CallPhase::Ended;
    if (call.forgetTimer) return;
    call.forgetTimer = timers_.after(kLingerMs, [this, serial = call.serial] { forget(serial); });
}

void CallRouter::forget(std::uint64_t serial) {
    auto found = calls_.find(serial);
    if (found == calls_.end()) return;
    note("call " + found->second->callId + " forgotten");
    calls_.erase(found);
}

}  // namespace talvo::sim
