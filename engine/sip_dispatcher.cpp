// Routes every text from the switch to the step that handles it. An answer counts only for
// the request it names (Call-ID, CSeq number and method): a REGISTER's goes to registration,
// any other to the call that owns its Call-ID. A request counts only for the dialog it names
// (Call-ID and tags): an INVITE that names no call is a new incoming call. What names nothing
// of this phone changes nothing.
#include <algorithm>
#include <array>

#include "engine/phone_engine.h"
#include "platform/text_search.h"
#include "sip/digest.h"
#include "sip/sip_responses.h"

namespace talvo {
namespace {

constexpr std::array<int, 14> kRegisterFailures = {403, 404, 408, 410, 480, 484, 486,
                                                   488, 500, 501, 502, 503, 504, 603};
constexpr std::array<int, 13> kTextRegistrationFailures = {403, 404, 408, 410, 480, 486, 488,
                                                           500, 501, 502, 503, 504, 603};

template <std::size_t N>
bool isOneOf(int status, const std::array<int, N>& codes) {
    return std::find(codes.begin(), codes.end(), status) != codes.end();
}

// The three digits after "SIP/2.0 "; 0 for a request. A code position holding anything but
// digits gives -1, which no rule takes.
int statusOf(std::string_view text) {
    if (!startsWithNoCase(text, "SIP/2.0 ")) return 0;
    if (text.size() < 11) return -1;
    int status = 0;
    for (std::size_t i = 8; i < 11; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        status = status * 10 + (text[i] - '0');
    }
    return status;
}

}  // namespace

void PhoneEngine::dispatchSip(std::string_view text) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    int status = statusOf(text);
    if (service_.signallingMode == 2 && status > 0 && text.substr(11, 3) == "RG2") {
        onTextRegistrationAnswer(text, status);
        return;
    }
    MessageIds ids = readMessageIds(text);
    if (status != 0)
        dispatchResponse(text, status, ids);
    else
        dispatchRequest(text, ids);
    retireEndedCalls();
}

std::string PhoneEngine::registerCallId() const {
    return std::to_string(session_.registerIdCounter) + "@" + localAddress_;
}

Call* PhoneEngine::callWithId(std::string_view callId) {
    if (callId.empty()) return nullptr;
    for (const auto& call : calls_)
        if (call->callId() == callId) return call.get();
    for (auto it = ended_.rbegin(); it != ended_.rend(); ++it)
        if ((*it)->callId() == callId) return it->get();
    return nullptr;
}

void PhoneEngine::dispatchResponse(std::string_view text, int status, const MessageIds& ids) {
    if (status < 100) return;
    if (ids.method == "REGISTER") {
        // Only the answer to the REGISTER last sent counts.
        if (ids.callId != registerCallId() || ids.cseq != session_.registerCSeq) return;
        if (status == 200) {
            onRegisterOk(text);
        } else if (status == 401 || status == 407) {
            onRegisterChallenge(text, status);
        } else if (status == 423) {
            onIntervalTooBrief(text);
        } else if (isOneOf(status, kRegisterFailures)) {
            session_.loginRefused = true;
            screen_.showStatus("Invalid Login");
        }
        return;
    }
    Call* call = callWithId(ids.callId);
    if (!call) return;
    if (ids.method == "BYE" || ids.method == "CANCEL") {
        call->onClosingAnswer(text, status, ids);
    } else if (ids.method == "REFER") {
        if (status == 202) call->onReferAccepted(ids);
    } else if (ids.method == "INVITE") {
        call->onInviteResponse(text, status, ids);
    }
}

void PhoneEngine::dispatchRequest(std::string_view text, const MessageIds& ids) {
    if (startsWithNoCase(text, "INVITE")) {
        onIncomingInvite(text, ids);
        return;
    }
    if (startsWithNoCase(text, "NOTIFY") || startsWithNoCase(text, "OPTIONS") ||
        startsWithNoCase(text, "INFO")) {
        answerWithOk(text);
        return;
    }
    bool bye = startsWithNoCase(text, "BYE sip:");
    bool cancel = startsWithNoCase(text, "CANCEL sip:");
    if (!bye && !cancel) return;  // ACK, REFER, MESSAGE, ...: nothing to answer
    for (const auto& call : calls_) {
        if (bye && call->names(ids, true)) return call->onRemoteBye(text);
        if (cancel && call->names(ids, false)) {
            if (call->state() == CallState::Incoming) return call->onRemoteCancel(text);
            return answerWithOk(text);  // too late: the call was answered
        }
    }
    // A repeated BYE or CANCEL of a call that has already ended.
    for (const auto& call : ended_)
        if (!ids.callId.empty() && call->callId() == ids.callId) return answerWithOk(text);
    sendToSwitch(buildCallDoesNotExist(text));
}

void PhoneEngine::onIncomingInvite(std::string_view text, const MessageIds& ids) {
    // A re-INVITE names its call's dialog, a repeated offer the offering INVITE; any other
    // INVITE is another caller.
    for (const auto& call : calls_) {
        if (call->names(ids, call->state() != CallState::Incoming)) {
            call->onInviteAgain(text);
            return;
        }
    }
    if (!calls_.empty() || service_.incomingCallsEnabled == 0 || idleState_ != CallState::Idle)
        return answerBusy(text);
    if (doNotDisturb_) {
        screen_.showStatus("Call rejected by DND ");
        return answerBusy(text);
    }
    calls_.push_back(std::make_unique<Call>(callHost(), nextCallId_++, 0, text, ids));
}

void PhoneEngine::answerWithOk(std::string_view request) {
    sendToSwitch(buildOk(request, ""));
}

void PhoneEngine::answerBusy(std::string_view request) {
    // The busy answer carries the Record-Route of the call in progress, as it always has.
    Call* current = firstCall();
    sendToSwitch(buildBusyHere(request, current ? current->recordRoute() : std::string()));
}

void PhoneEngine::onTextRegistrationAnswer(std::string_view text, int status) {
    if (status == 200) {
        showBilling(text);
        onRegistrationAccepted();
    } else if (isOneOf(status, kTextRegistrationFailures)) {
        session_.loginRefused = true;
        screen_.showStatus("Invalid Login");
    }
}

}  // namespace talvo
