// How the switch routes calls.
//
// The switch is a stateful proxy keyed by Call-ID. Phones send every request and answer to
// the switch address they registered with; the switch decides where it goes by the Call-ID
// (never by the request-URI, which after a strict Record-Route names the switch itself) and
// by the address it came from, which tells the caller's leg from the callee's. Each datagram
// is decoded in its sender's wire disguise and sent on in the receiver's, from the switch
// socket the receiver registered through (the phone takes nothing from anywhere else).
//
//   caller phone --INVITE--> switch --INVITE--> callee phone (its registered address)
//                <--18x/200--       <--18x/200--
//                --ACK/BYE/re-INVITE/NOTIFY--> (either way, to the other leg)
//
// What the switch adds or keeps to itself:
// - It adds no Via of its own: the phone copies only the first Via line into most of its
//   answers, so a Via of the switch would push out the caller's. Answers are matched to the
//   call by Call-ID instead.
// - It answers CANCEL itself and passes one CANCEL on; the callee's 200 to it stays here, its
//   487 goes on. For a failure answer to an INVITE the switch sends the callee the ACK
//   itself, and the caller's ACK ends here. An ACK goes through only for a 2xx that went
//   through. Answers the switch made itself (challenges, 404, test numbers) end their ACK
//   here too.
// - Requests the switch sends on its own (NOTIFY after an answer, BYE to a leg whose peer
//   left, the CANCEL, ACK and BYE of a call it placed for a transfer) are remembered by
//   CSeq, and their answers stay here.
// - Test numbers are callees inside the switch (TestLine): their answers take the same way
//   to the caller as a phone's, so billing values and Record-Route are added the same way.
// - A call to oneself is refused with 486 (both legs would be the same address).
#include "sim/call_router.h"

#include "platform/text_search.h"
#include "sim/sip_answer.h"
#include "sim/sip_text_edit.h"
#include "sim/switch_requests.h"

namespace talvo::sim {
namespace {

bool isSuccess(int status) {
    return status >= 200 && status < 300;
}

std::string recordRouteLine(RecordRouteMode mode, const Ipv4Endpoint& local) {
    return "Record-Route: <sip:" + formatEndpoint(local) +
           (mode == RecordRouteMode::Loose ? ";lr>" : ">");
}

std::optional<std::string> billingLine(const OperatorOptions& o) {
    if (!o.rate && !o.talkTime) return std::nullopt;
    std::string line = "X-Billing:";
    if (o.rate) line += " Rate=" + *o.rate;
    if (o.talkTime) line += " TalkTime=" + std::to_string(*o.talkTime);
    return line;
}

// The frames per packet the caller's description asks for ("a=ptime:40" is 4).
std::optional<int> framesFromPtime(const std::string& body) {
    std::size_t at = containsNoCase(body, "a=ptime:");
    if (at == kNotFound) return std::nullopt;
    unsigned long ms = firstNumberIn(cutAt(std::string_view(body).substr(at + 8), "\r\n"));
    if (ms < 20 || ms > 200) return std::nullopt;
    return static_cast<int>(ms / 10);
}

// How the caller frames and disguises its media, from the disguise of its signalling and the
// markers after the INVITE's body.
RtpSettings callerMediaSettings(const OperatorOptions& o, const WireProfile& wire,
                                const SipDatagram& invite) {
    RtpSettings s;
    s.framesPerPacket = framesFromPtime(invite.body).value_or(o.framesPerPacket.value_or(4));
    s.compact = !wire.plain();
    if (wire.announced) {
        s.mediaPrefixLength = std::min(o.mediaPrefix.size(), RtpSettings::kMaxPrefix);
        std::copy_n(o.mediaPrefix.begin(), s.mediaPrefixLength, s.mediaPrefix.begin());
    }
    s.rtpRand = invite.trailing.find("RTP_Rand:1") != std::string::npos;
    s.rtpDup = invite.trailing.find("RTP_Dup:1") != std::string::npos;
    return s;
}

// Prefers a call in progress, then the latest.
bool better(const Call& candidate, const Call* best) {
    if (!best) return true;
    const bool live = candidate.phase != CallPhase::Ended;
    const bool bestLive = best->phase != CallPhase::Ended;
    if (live != bestLive) return live;
    return candidate.serial > best->serial;
}

}  // namespace

CallRouter::CallRouter(const OperatorConfig& config, SwitchService& switchService,
                       TimerQueue& timers, MediaSockets& media, OperatorTrace& trace)
    : config_(config),
      switch_(switchService),
      timers_(timers),
      media_(media),
      trace_(trace),
      challenge_(config) {
    auto route = [this](void (CallRouter::*handler)(const SipDatagram&, const Exchange&)) {
        return [this, handler](const SipDatagram& m, const Exchange& e) { (this->*handler)(m, e); };
    };
    switch_.handleRequests("INVITE", route(&CallRouter::onInvite));
    switch_.handleRequests("ACK", route(&CallRouter::onAck));
    switch_.handleRequests("BYE", route(&CallRouter::onBye));
    switch_.handleRequests("CANCEL", route(&CallRouter::onCancel));
    switch_.handleRequests("REFER", route(&CallRouter::onRefer));
    for (const char* method : {"NOTIFY", "INFO", "UPDATE", "MESSAGE"})
        switch_.handleRequests(method, route(&CallRouter::onInDialog));
    switch_.handleResponses(route(&CallRouter::onResponse));
}

CallRouter::~CallRouter() {
    for (auto& [id, call] : calls_)
        if (call->forgetTimer) timers_.cancel(*call->forgetTimer);
    for (TimerQueue::Id id : lateTimers_) timers_.cancel(id);
}

const Call* CallRouter::find(std::string_view callId) const {
    const Call* best = nullptr;
    for (const auto& [serial, call] : calls_)
        if (call->callId == callId && better(*call, best)) best = call.get();
    return best;
}

Call* CallRouter::findCall(std::string_view callId, const Ipv4Endpoint& peer, Side& side) {
    Call* best = nullptr;
    for (auto& [serial, call] : calls_) {
        if (call->callId != callId) continue;
        auto on = sideOf(*call, peer);
        if (on && better(*call, best)) {
            best = call.get();
            side = *on;
        }
    }
    return best;
}

Call* CallRouter::callBySerial(std::uint64_t serial) {
    auto found = calls_.find(serial);
    return found == calls_.end() ? nullptr : found->second.get();
}

std::optional<Side> CallRouter::sideOf(const Call& call, const Ipv4Endpoint& peer) const {
    for (Side side : {Side::Caller, Side::Callee})
        if (call.leg(side).isPhone() && call.leg(side).peer == peer) return side;
    return std::nullopt;
}

bool CallRouter::routable(std::string_view number) const {
    return testNumberFor(config_.options, number) ||
           switch_.registrar().registrations().find(number) != nullptr;
}

std::string CallRouter::describe(const Call& call, Side side) const {
    const CallLeg& leg = call.leg(side);
    if (leg.isPhone()) return leg.number + " (" + formatEndpoint(leg.peer) + ")";
    if (side == Side::Callee && call.line)
        return leg.number + " (" + testNumberName(*testNumberFor(config_.options, leg.number)) +
               ")";
    return leg.number + " (switch)";
}

void CallRouter::answer(const Exchange& exchange, const SipDatagram& request, int status,
                        std::string_view reason) {
    switch_.answer(exchange, buildSipAnswer(request, status, reason, {}, toTagFor(request)));
}

void CallRouter::onInvite(const SipDatagram& request, const Exchange& exchange) {
    const std::string callId = headerOr(request, "Call-ID");
    if (callId.empty()) return answer(exchange, request, 400, "Bad Request");
    Side side = Side::Caller;
    Call* call = findCall(callId, exchange.in.from, side);
    if (!call || call->phase == CallPhase::Ended) return onNewCall(request, exchange);
    if (call->hasLeft(side)) {
        note("INVITE " + call->leg(side).number + " after leaving the call, 481");
        return answer(exchange, request, 481, "Call/Transaction Does Not Exist");
    }
    // The phone repeats nothing on a timer, but a datagram can still arrive twice.
    if (side == Side::Caller && cseqOf(request).number == call->inviteCSeq) return;
    forwardRequest(*call, side, request);
}

void CallRouter::onNewCall(const SipDatagram& invite, const Exchange& exchange) {
    const std::string target = uriUser(invite.requestUri);
    const CallLeg caller{uriUser(headerOr(invite, "From")), exchange.in.from, exchange.in.local};
    const std::string attempt = "INVITE " + caller.number + " -> " + target;
    switch (challenge_.check(invite)) {
        case InviteChallenge::Verdict::Challenge:
            if (config_.options.delayChallengeMs > 0)
                return sendLateChallenge(exchange.in.from, exchange.in.local,
                                         challenge_.challenge(invite), attempt);
            note(attempt + ": challenged (" + std::to_string(config_.options.inviteChallenge) +
                 ")");
            switch_.answer(exchange, challenge_.challenge(invite));
            return;
        case InviteChallenge::Verdict::Forbidden:
            note(attempt + ": wrong credentials, 403 Forbidden");
            return answer(exchange, invite, 403, "Forbidden");
        case InviteChallenge::Verdict::Accept:
            break;
    }
    if (calls_.size() >= kMaxCalls) {
        note(attempt + ": too many calls, 503 Service Unavailable");
        return answer(exchange, invite, 503, "Service Unavailable");
    }
    if (auto kind = testNumberFor(config_.options, target)) {
        Call& call = openCall(invite, caller, CallLeg{target, {}, exchange.in.local});
        attachLine(call, *kind, exchange.wire);
        forwardRequest(call, Side::Caller, invite);
        return;
    }
    const Registration* callee = switch_.registrar().registrations().find(target);
    if (!callee) {
        note(attempt + ": not registered, 404 Not Found");
        return answer(exchange, invite, 404, "Not Found");
    }
    if (callee->peer == exchange.in.from) {
        note(attempt + ": calls itself, 486 Busy Here");
        return answer(exchange, invite, 486, "Busy Here");
    }
    Call& call = openCall(invite, caller, CallLeg{target, callee->peer, callee->local});
    forwardRequest(call, Side::Caller, invite);
}

Call& CallRouter::openCall(const SipDatagram& invite, const CallLeg& caller,
                           const CallLeg& callee) {
    auto call = std::make_unique<Call>();
    call->serial = nextSerial_++;
    call->callId = headerOr(invite, "Call-ID");
    call->legs = {caller, callee};
    call->invite = invite;
    call->inviteCSeq = cseqOf(invite).number;
    Call& made = *call;
    calls_[made.serial] = std::move(call);
    return made;
}

void CallRouter::attachLine(Call& call, TestNumber kind, const WireProfile& callerWire) {
    TestLineServices services{config_, timers_, media_, trace_, ivrEvents_};
    TestLineSetup setup{kind, call.leg(Side::Caller).local,
                        callerMediaSettings(config_.options, callerWire, call.invite)};
    call.line = std::make_unique<TestLine>(
        services, setup,
        [this, serial = call.serial](const std::string& text) { onLineResponse(serial, text); });
}

void CallRouter::forwardRequest(Call& call, Side from, const SipDatagram& request) {
    const Side to = otherSide(from);
    const CallLeg& leg = call.leg(to);
    if (leg.isPhone()) {
        std::string text = request.text;
        if (request.method == "INVITE" && config_.options.recordRoute != RecordRouteMode::None)
            text = withLinesAfterStartLine(
                text, {recordRouteLine(config_.options.recordRoute, leg.local)});
        note(request.method + " " + call.leg(from).number + " -> " + describe(call, to));
        sendToLeg(call, to, text);
    } else if (to == Side::Callee && call.line) {
        note(request.method + " " + call.leg(from).number + " -> " + describe(call, to));
        call.line->onRequest(request);
    } else {
        answerForSwitch(call, from, request);
    }
}

// A request to the side the switch itself holds in a call it placed for a transfer.
void CallRouter::answerForSwitch(Call& call, Side from, const SipDatagram& request) {
    note(request.method + " " + call.leg(from).number + " answered by the switch");
    std::string text = buildSipAnswer(request, 200, "OK", {}, toTagFor(request));
    if (request.method == "INVITE") text = withBody(text, "application/sdp", call.invite.body);
    sendToLeg(call, from, text);
}

void CallRouter::onAck(const SipDatagram& request, const Exchange& exchange) {
    Side side = Side::Caller;
    Call* call = findCall(headerOr(request, "Call-ID"), exchange.in.from, side);
    if (!call) {
        note("ACK from " + formatEndpoint(exchange.in.from) + " absorbed: no call of its");
        return;
    }
    const unsigned long cseq = cseqOf(request).number;
    const Side to = otherSide(side);
    bool passes = false;
    for (const auto& [sender, number] : call->answered)
        if (sender == side && number == cseq) passes = true;
    if (passes && call->phase != CallPhase::Ended && !call->hasLeft(to) && call->leg(to).isPhone())
        forwardRequest(*call, side, request);
    else
        note("ACK " + call->leg(side).number + " absorbed");
    if (passes && side == Side::Caller && cseq == call->inviteCSeq) notifyCaller(*call);
}

// Once the caller has confirmed the answer, with --notify-after-answer.
void CallRouter::notifyCaller(Call& call) {
    if (!config_.options.notifyAfterAnswer || call.notified || call.phase != CallPhase::Answered)
        return;
    call.notified = true;
    const std::string contact = sipUri(call.leg(Side::Callee).number, call.leg(Side::Caller).local);
    sendOwn(call, Side::Caller, "NOTIFY",
            {"Event: keep-alive", "Subscription-State: active", "Contact: <" + contact + ">"});
}

void CallRouter::onInDialog(const SipDatagram& request, const Exchange& exchange) {
    Side side = Side::Caller;
    Call* call = findCall(headerOr(request, "Call-ID"), exchange.in.from, side);
    if (!call || call->phase == CallPhase::Ended || call->hasLeft(side))
        return answer(exchange, request, 481, "Call/Transaction Does Not Exist");
    if (call->hasLeft(otherSide(side))) return answer(exchange, request, 200, "OK");
    forwardRequest(*call, side, request);
}

void CallRouter::onResponse(const SipDatagram& response, const Exchange& exchange) {
    Side side = Side::Caller;
    Call* call = findCall(headerOr(response, "Call-ID"), exchange.in.from, side);
    if (!call) {
        if (onStrangerResponse(response)) return;
        note(std::to_string(response.status) + " from " + formatEndpoint(exchange.in.from) +
             " dropped: no call of its");
        return;
    }
    handleResponse(*call, side, response);
}

void CallRouter::onLineResponse(std::uint64_t serial, const std::string& text) {
    Call* call = callBySerial(serial);
    auto response = parseSipDatagram(text);
    if (call && response) handleResponse(*call, Side::Callee, *response);
}

void CallRouter::handleResponse(Call& call, Side from, const SipDatagram& response) {
    const CSeqValue cseq = cseqOf(response);
    if (cseq.method == "INVITE") noteInviteAnswer(call, from, cseq.number, response);
    if (takeOwn(call, from, response)) return;
    if (cseq.method == "CANCEL") {
        // The switch answered the caller's CANCEL itself.
        note(std::to_string(response.status) + " to CANCEL from " + describe(call, from) +
             " absorbed");
        return;
    }
    if (cseq.method == "BYE" && response.status >= 200) endCall(call);
    deliverResponse(call, otherSide(from), response);
}

void CallRouter::noteInviteAnswer(Call& call, Side from, unsigned long cseq,
                                  const SipDatagram& response) {
    if (from == Side::Callee) {
        // The phone's 183 carries its tag, its 200 (copied from the INVITE) does not.
        const std::string* to = response.header("To");
        if (to && (call.calleeTo.empty() || !tagOf(*to).empty())) call.calleeTo = *to;
        if (!response.body.empty()) call.calleeBody = response.body;
    }
    if (isSuccess(response.status)) call.answered.emplace_back(otherSide(from), cseq);
    if (from != Side::Callee || cseq != call.inviteCSeq || response.status < 200) return;
    if (isSuccess(response.status)) {
        if (call.phase == CallPhase::Offered) {
            call.phase = CallPhase::Answered;
            scheduleForgeries(call);
        }
        return;
    }
    sendToLeg(call, Side::Callee, ackForFailure(call.invite, response));
    if (call.phase == CallPhase::Answered) {
        // The callee gave up after answering (a CANCEL crossed its 200): the caller,
        // connected by that 200, is told by a BYE.
        sendOwn(call, Side::Caller, "BYE");
        call.phase = CallPhase::Ended;
    }
    endCall(call);
}

bool CallRouter::takeOwn(Call& call, Side from, const SipDatagram& response) {
    const CSeqValue cseq = cseqOf(response);
    for (auto own = call.own.begin(); own != call.own.end(); ++own) {
        if (own->to != from || own->cseq != cseq.number || own->method != cseq.method) continue;
        const bool isFinal = response.status >= 200;
        if (isFinal) call.own.erase(own);
        if (cseq.method == "INVITE" && call.continues != 0) {
            onPlacedCallAnswer(call, response);
        } else if (cseq.method == "INVITE" && response.status >= 200) {
            acknowledgeOwnInvite(call, from, response);
        } else if (isFinal) {
            note(std::to_string(response.status) + " to the switch's " + cseq.method + " from " +
                 describe(call, from) + " absorbed");
        }
        return true;
    }
    return false;
}

void CallRouter::deliverResponse(Call& call, Side to, const SipDatagram& response) {
    const std::string what = std::to_string(response.status) + " " +
                             call.leg(otherSide(to)).number + " -> " + describe(call, to);
    if (call.hasLeft(to) || !call.leg(to).isPhone()) {
        note(what + " absorbed");
        return;
    }
    std::string text = response.text;
    if (cseqOf(response).method == "INVITE")
        text = withLinesAfterStartLine(text, answerLines(call, to, response.status));
    note(what);
    sendToLeg(call, to, text);
    if (to == Side::Caller) noteForReplay(call, response, text);
}

// What the switch adds to an answer to INVITE on its way to `to`.
std::vector<std::string> CallRouter::answerLines(const Call& call, Side to, int status) const {
    std::vector<std::string> lines;
    if (status == 183 || isSuccess(status))
        if (auto billing = billingLine(config_.options)) lines.push_back(*billing);
    if (isSuccess(status) && config_.options.recordRoute != RecordRouteMode::None)
        lines.push_back(recordRouteLine(config_.options.recordRoute, call.leg(to).local));
    return lines;
}

bool CallRouter::sendToLeg(Call& call, Side to, const std::string& text) {
    const CallLeg& leg = call.leg(to);
    if (leg.isPhone()) return switch_.sendTo(leg.peer, leg.local, text);
    if (to == Side::Callee && call.line) {
        auto request = parseSipDatagram(text);
        if (request && request->isRequest()) call.line->onRequest(*request);
    }
    return true;
}

void CallRouter::sendOwn(Call& call, Side to, const std::string& method,
                         std::vector<std::string> extraLines, std::string body) {
    const CallLeg& leg = call.leg(to);
    if (call.hasLeft(to) || !(leg.isPhone() || (to == Side::Callee && call.line))) return;
    const std::string caller = headerOr(call.invite, "From");
    const std::string callee = call.calleeTo.empty() ? headerOr(call.invite, "To") : call.calleeTo;
    SwitchRequest request;
    request.method = method;
    request.requestUri = leg.isPhone() ? sipUri(leg.number, leg.peer) : call.invite.requestUri;
    request.via = leg.isPhone() ? leg.local : call.leg(otherSide(to)).local;
    request.from = to == Side::Caller ? callee : caller;
    request.to = to == Side::Caller ? caller : callee;
    request.callId = call.callId;
    request.cseq = call.nextOwnCSeq++;
    request.extraLines = std::move(extraLines);
    request.body = std::move(body);
    call.own.push_back({to, request.cseq, method});
    note(method + " switch -> " + describe(call, to));
    sendToLeg(call, to, buildSwitchRequest(request));
}

}  // namespace talvo::sim
