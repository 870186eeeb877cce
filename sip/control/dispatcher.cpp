// Routes every text from the switch to the step that handles it. An answer counts only for
// the request it names (Call-ID, CSeq number and method); a request only for the dialog it
// names (Call-ID and this phone's tag). What names nothing of this phone changes nothing.
#include <algorithm>
#include <array>

#include "engine/phone_engine.h"
#include "platform/process_clock.h"
#include "sip/digest.h"
#include "sip/message_fields.h"
#include "sip/sip_ack.h"
#include "sip/sip_responses.h"
#include "sip/text_ops.h"

namespace talvo {
namespace {

constexpr std::array<int, 14> kInviteFailures = {403, 404, 408, 410, 480, 484, 486,
                                                 488, 500, 501, 502, 503, 504, 603};
constexpr std::array<int, 13> kTextRegistrationFailures = {403, 404, 408, 410, 480, 486, 488,
                                                           500, 501, 502, 503, 504, 603};

template <std::size_t N>
bool isOneOf(int status, const std::array<int, N>& codes) {
    for (int code : codes)
        if (code == status) return true;
    return false;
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
    if (service.signallingMode == 2 && status > 0 && text.substr(11, 3) == "RG2") {
        onTextRegistrationAnswer(text, status);
        return;
    }
    MessageIds ids = readMessageIds(text);
    if (status != 0)
        dispatchResponse(text, status, ids);
    else
        dispatchRequest(text, ids);
}

std::string PhoneEngine::registerCallId() const {
    return std::to_string(dialog.registerIdCounter) + "@" + localAddress;
}

bool PhoneEngine::callInSetup() const {
    return !isIncoming && (callState == kCallCalling || callState == kCallRinging ||
                           callState == kCallProgressing);
}

void PhoneEngine::dispatchResponse(std::string_view text, int status, const MessageIds& ids) {
    if (status < 100) return;
    if (ids.method == "REGISTER") {
        // Only the answer to the REGISTER last sent counts.
        if (ids.callId != registerCallId() || ids.cseq != dialog.registerCSeq) return;
        if (status == 200) {
            onRegisterOk(text);
        } else if (status == 401 || status == 407) {
            onRegisterChallenge(text, status);
        } else if (status == 423) {
            onIntervalTooBrief(text);
        } else if (isOneOf(status, kInviteFailures)) {
            dialog.loginRefused = true;
            screen_.showStatus("Invalid Login");
        }
    } else if (ids.method == "BYE" || ids.method == "CANCEL") {
        // The final answer to the BYE or CANCEL still being sent; a second copy's answer, or
        // one that names another request, changes nothing.
        if (!closing_.answeredBy(ids, status) || status != 200) return;
        // The answer may come when the next call has begun: it closes only its own.
        if (ids.callId != dialog.callId) return;
        if (ids.method == "BYE")
            onByeAccepted();
        else
            onCancelAccepted(text);
    } else if (ids.method == "REFER") {
        if (status == 202 && dialog.referPending && ids.callId == dialog.callId &&
            ids.cseq == dialog.referCSeq) {
            dialog.referPending = false;
            onTransferAccepted();
        }
    } else if (ids.method == "INVITE") {
        onInviteResponse(text, status, ids);
    }
}

void PhoneEngine::onInviteResponse(std::string_view text, int status, const MessageIds& ids) {
    if (dialog.callId.empty() || ids.callId != dialog.callId) return;
    bool toCallInvite = !isIncoming && ids.cseq == dialog.inviteCSeq;
    bool toReInvite = dialog.reInviteCSeq != 0 && ids.cseq == dialog.reInviteCSeq;
    bool ended = callState == kCallIdle || callState == kCallNone;
    if (ended) {
        if (toCallInvite) onAnswerToEndedCall(text, status);
        return;
    }
    if (callInSetup() && toCallInvite) {
        if (status == 180 || status == 183) {
            onProvisional(text, status);
        } else if (status == 200) {
            onInviteSuccess(text);
        } else if (status == 401 || status == 407) {
            if (!dialog.inviteCarriedCredentials || challengeIsStale(text))
                readChallenge(text, status, digest);
            onInviteChallenge(text);
        } else if (status == 487) {
            onRequestTerminated(text);
        } else if (isOneOf(status, kInviteFailures)) {
            onInviteFailure(text);
        }
        return;
    }
    if (callState != kCallConnected) return;
    if (toReInvite) {
        // The answer to a hold or resume: it changes the call, or leaves it as it was.
        if (status == 200) {
            onReInviteSuccess(text);
        } else if (status == 401 || status == 407) {
            onReInviteChallenge(text, status);
        } else if (status >= 300) {
            onReInviteFailure(text, status);
        }
    } else if (status == 200 && toCallInvite) {
        // A repeated 200 of the call's INVITE: the switch has missed the ACK.
        sendAck(text);
    } else if (status >= 200 && !toCallInvite && ids.cseq <= dialog.callCSeq) {
        // The final answer to a re-INVITE that a later one superseded (or a repeat of one):
        // acknowledged, and it changes nothing.
        ackReInviteAnswer(text, status);
    }
    // A provisional answer after the final one moves nothing.
}

void PhoneEngine::onAnswerToEndedCall(std::string_view text, int status) {
    if (status < 200) return;
    if (status == 401 || status == 407) {
        // A challenge that arrives after the hang-up is acknowledged and not answered.
        InviteChallengeIds challengeIds = readInviteChallengeIds(text);
        ChallengeAckParams ack;
        ack.target = dialog.remoteNumber;
        ack.branch = challengeIds.branch;
        ack.localTag = dialog.localTag;
        ack.remoteTag = challengeIds.remoteTag;
        ack.callIdCounter = dialog.callIdCounter;
        ack.challengeCSeq = cseqNumberOf(text);
        sendText(buildChallengeAck(sipIdentity(), ack));
        return;
    }
    sendAck(text);
    if (status == 200 && !dialog.byeSent) {
        // The answer crossed the hang-up: the switch has connected a call the user ended.
        readDialogTarget(text, 74);
        std::string bye = closingRequest(true);
        dialog.byeSent = true;
        sendText(bye);
        closing_.start(bye, processClockMs());
    }
}

bool PhoneEngine::requestNamesCurrentCall(const MessageIds& ids, bool inDialog) const {
    if (callState == kCallIdle || callState == kCallNone) return false;
    if (dialog.callId.empty() || ids.callId != dialog.callId) return false;
    if (isIncoming) {
        // The caller names the call by the From tag of its INVITE; within the dialog it may
        // add the To tag of this phone's 183 (its 200 repeats the INVITE's To line, so a
        // caller may also leave the tag out). The offering INVITE again, or its CANCEL, also
        // carries that INVITE's number.
        if (!dialog.callerTag.empty() && ids.fromTag != dialog.callerTag) return false;
        if (!inDialog) return ids.cseq == dialog.inviteCSeq;
        return ids.toTag.empty() || ids.toTag == dialog.remoteTag;
    }
    auto answered = [this](const std::string& tag) {
        return !tag.empty() && std::find(dialog.answerTags.begin(), dialog.answerTags.end(), tag) !=
                                   dialog.answerTags.end();
    };
    bool fromTheCallee = dialog.answerTags.empty() || answered(ids.fromTag);
    if (!inDialog) return fromTheCallee && ids.cseq == dialog.inviteCSeq;
    // A callee names the call by this phone's From tag and its own answer's tag as From, as
    // the standard has it; or, as phones of this make do, by the To tag of its 183 with a
    // From tag of its own.
    return (ids.toTag == dialog.localTag && fromTheCallee) || answered(ids.toTag);
}

bool PhoneEngine::namesEndedCall(const MessageIds& ids) const {
    return (callState == kCallIdle || callState == kCallNone) && !dialog.callId.empty() &&
           ids.callId == dialog.callId;
}

void PhoneEngine::dispatchRequest(std::string_view text, const MessageIds& ids) {
    if (startsWithNoCase(text, "INVITE")) {
        onIncomingInvite(text);
    } else if (startsWithNoCase(text, "NOTIFY") || startsWithNoCase(text, "OPTIONS") ||
               startsWithNoCase(text, "INFO")) {
        answerWithOk(text);
    } else if (startsWithNoCase(text, "BYE sip:")) {
        if (requestNamesCurrentCall(ids, true))
            onRemoteBye(text);
        else if (namesEndedCall(ids))
            answerWithOk(text);  // a repeated BYE of the call that has already ended
        else
            sendText(buildCallDoesNotExist(text));
    } else if (startsWithNoCase(text, "CANCEL sip:")) {
        if (callState == kCallIncoming && requestNamesCurrentCall(ids, false))
            onRemoteCancel(text);
        else if (namesEndedCall(ids) || requestNamesCurrentCall(ids, false))
            answerWithOk(text);  // too late: the call was answered or has ended
        else
            sendText(buildCallDoesNotExist(text));
    }
}

void PhoneEngine::onTextRegistrationAnswer(std::string_view text, int status) {
    if (status == 200) {
        showBilling(text);
        onRegistrationAccepted();
    } else if (isOneOf(status, kTextRegistrationFailures)) {
        dialog.loginRefused = true;
        screen_.showStatus("Invalid Login");
    }
}

}  // namespace talvo
