// Transfer (REFER), simplified. The phone that received a call may hand its caller over to
// another number: the switch accepts the REFER with 202, the referring phone then hangs up
// with BYE, which the switch answers itself instead of passing it on. The switch then places
// a call of its own, as its own user agent, from the transferred party's number to the
// target, offering the transferred party's own session description, so the target's media
// goes straight to the transferred party. When the target answers, the switch acknowledges it
// and sends the transferred party (when it was the caller) a 200 for its original INVITE
// with the target's description: the phone takes any 200 to INVITE as its new media
// destination, so both directions of speech meet. A transferred party that was the callee
// gets a re-INVITE with the target's description instead. Nothing is bridged through the
// switch; when either side ends, the switch ends the other (BYE, or CANCEL while the target
// rings).
#include "sim/call_router.h"
#include "sim/sip_answer.h"
#include "sim/sip_text_edit.h"
#include "sim/switch_requests.h"

namespace talvo::sim {

void CallRouter::onRefer(const SipDatagram& request, const Exchange& exchange) {
    Side side = Side::Caller;
    Call* call = findCall(headerOr(request, "Call-ID"), exchange.in.from, side);
    if (!call) {
        note("REFER from " + formatEndpoint(exchange.in.from) + ": no call of its, 481");
        return answer(exchange, request, 481, "Call/Transaction Does Not Exist");
    }
    const Side party = otherSide(side);
    const std::string target = uriUser(headerOr(request, "Refer-To"));
    const std::string what =
        "REFER " + call->leg(side).number + ": " + call->leg(party).number + " to " + target;
    if (call->phase != CallPhase::Answered || call->transfer || call->continues != 0 ||
        !call->leg(party).isPhone()) {
        note(what + ": only a connected call between two phones is transferred, 403");
        return answer(exchange, request, 403, "Forbidden");
    }
    if (!routable(target) || target == call->leg(party).number) {
        note(what + ": no such party, 404");
        return answer(exchange, request, 404, "Not Found");
    }
    note(what + ", once " + call->leg(side).number + " hangs up");
    answer(exchange, request, 202, "Accepted");
    call->transfer = TransferPlan{side, target, 0};
}

void CallRouter::placeTransferCall(Call& referred) {
    TransferPlan& plan = *referred.transfer;
    const Side partySide = otherSide(plan.referrer);
    const CallLeg party = referred.leg(partySide);
    const auto kind = testNumberFor(config_.options, plan.target);
    const Registration* registration = switch_.registrar().registrations().find(plan.target);
    if (!kind && !registration) {
        note("transfer " + party.number + " -> " + plan.target + ": no longer registered");
        sendOwn(referred, partySide, "BYE");
        endCall(referred);
        return;
    }
    const CallLeg target = kind ? CallLeg{plan.target, {}, party.local}
                                : CallLeg{plan.target, registration->peer, registration->local};
    const Ipv4Endpoint via = target.local;
    SwitchRequest invite;
    invite.method = "INVITE";
    invite.requestUri = sipUri(plan.target, via);
    invite.via = via;
    invite.from = "<" + sipUri(party.number, via) + ">;tag=" + newSwitchTag();
    invite.to = "<" + sipUri(plan.target, via) + ">";
    invite.callId =
        std::to_string(++placedCalls_) + "-transfer@" + formatDottedAddress(via.address);
    invite.cseq = 1;
    invite.extraLines = {"Contact: <" + sipUri(party.number, via) + ">"};
    invite.body = partySide == Side::Caller ? referred.invite.body : referred.calleeBody;
    const std::string text = buildSwitchRequest(invite);
    auto parsed = parseSipDatagram(text);
    Call& placed = openCall(*parsed, CallLeg{party.number, {}, via}, target);
    placed.continues = referred.serial;
    placed.own.push_back({Side::Callee, 1, "INVITE"});
    plan.placedCall = placed.serial;
    if (kind) attachLine(placed, *kind, switch_.wireFor(party.peer));
    note("transfer INVITE " + party.number + " -> " + describe(placed, Side::Callee));
    sendToLeg(placed, Side::Callee, text);
}

void CallRouter::onPlacedCallAnswer(Call& placed, const SipDatagram& response) {
    if (response.status < 200) {
        note(std::to_string(response.status) + " to the transfer from " +
             describe(placed, Side::Callee) + " absorbed");
        return;
    }
    Call* referred = callBySerial(placed.continues);
    const bool partyWaits = referred && referred->transfer && referred->phase != CallPhase::Ended;
    const Side partySide = partyWaits ? otherSide(referred->transfer->referrer) : Side::Caller;
    if (response.status >= 300) {
        // noteInviteAnswer() has acknowledged it; the party has nobody left to talk to.
        note(std::to_string(response.status) + " to the transfer from " +
             describe(placed, Side::Callee));
        if (partyWaits) {
            sendOwn(*referred, partySide, "BYE");
            endCall(*referred);
        }
        return;
    }
    SwitchRequest ack;
    ack.method = "ACK";
    ack.requestUri = placed.invite.requestUri;
    ack.via = placed.leg(Side::Callee).isPhone() ? placed.leg(Side::Callee).local
                                                 : placed.leg(Side::Caller).local;
    ack.from = headerOr(placed.invite, "From");
    ack.to = headerOr(response, "To");
    ack.callId = placed.callId;
    ack.cseq = placed.inviteCSeq;
    note("transfer answered by " + describe(placed, Side::Callee));
    sendToLeg(placed, Side::Callee, buildSwitchRequest(ack));
    if (!partyWaits) return;
    if (partySide == Side::Callee) {
        // The party's phone moves its media with a re-INVITE of its own call.
        note("re-INVITE " + describe(*referred, Side::Callee) + ": the media now meets " +
             placed.leg(Side::Callee).number);
        sendOwn(*referred, Side::Callee, "INVITE",
                {"Contact: <" +
                 sipUri(placed.leg(Side::Callee).number, referred->leg(Side::Callee).local) + ">"},
                placed.calleeBody);
        return;
    }
    // The party's phone takes the new description from a 200 to its own INVITE.
    std::vector<std::string> lines = answerLines(*referred, Side::Caller, 200);
    lines.push_back("Contact: <" +
                    sipUri(placed.leg(Side::Callee).number, referred->leg(Side::Caller).local) +
                    ">");
    const std::string tag = tagOf(referred->calleeTo);
    std::string text = buildSipAnswer(referred->invite, 200, "OK", lines,
                                      tag.empty() ? toTagFor(referred->invite) : tag);
    text = withBody(text, "application/sdp", placed.calleeBody);
    note("200 " + placed.leg(Side::Callee).number + " -> " + describe(*referred, Side::Caller) +
         ": the media now meets " + placed.leg(Side::Callee).number);
    sendToLeg(*referred, Side::Caller, text);
}

void CallRouter::acknowledgeOwnInvite(Call& call, Side from, const SipDatagram& response) {
    SwitchRequest ack;
    ack.method = "ACK";
    ack.requestUri = sipUri(call.leg(from).number, call.leg(from).peer);
    ack.via = call.leg(from).local;
    ack.from = headerOr(response, "From");
    ack.to = headerOr(response, "To");
    ack.callId = call.callId;
    ack.cseq = cseqOf(response).number;
    note("ACK switch -> " + describe(call, from));
    sendToLeg(call, from, buildSwitchRequest(ack));
}

// The transferred party has gone: the call placed for it ends too.
void CallRouter::dropPlacedCall(Call& referred) {
    if (!referred.transfer || referred.transfer->placedCall == 0) return;
    Call* placed = callBySerial(referred.transfer->placedCall);
    if (!placed || placed->phase == CallPhase::Ended) return;
    if (placed->phase == CallPhase::Answered) {
        sendOwn(*placed, Side::Callee, "BYE");
        endCall(*placed);
        return;
    }
    // Still ringing: the switch cancels its own INVITE; the 487 ends the call.
    note("CANCEL switch -> " + describe(*placed, Side::Callee));
    placed->own.push_back({Side::Callee, placed->inviteCSeq, "CANCEL"});
    sendToLeg(*placed, Side::Callee, cancelFor(placed->invite));
}

}  // namespace talvo::sim
