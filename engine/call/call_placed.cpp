// A call placed here: the INVITE, its challenge, the provisional and final answers, and the
// answers that come after the call has ended.
#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/call/call.h"
#include "engine/phone_screen.h"
#include "platform/process_clock.h"
#include "platform/text_search.h"
#include "sip/billing.h"
#include "sip/message_fields.h"
#include "sip/sip_ack.h"

namespace talvo {
namespace {

constexpr std::size_t kRemoteNumberMax = 49;
constexpr std::size_t kAnswerTagsKept = 4;

constexpr int kInviteFailures[] = {403, 404, 408, 410, 480, 484, 486,
                                   488, 500, 501, 502, 503, 504, 603};

bool isInviteFailure(int status) {
    return std::find(std::begin(kInviteFailures), std::end(kInviteFailures), status) !=
           std::end(kInviteFailures);
}

std::string headerValue(std::string_view text, std::string_view name, std::size_t limit) {
    std::string value;
    copyHeaderValue(text, name, value, limit);
    return value;
}

}  // namespace

Call::Call(CallHost& host, unsigned id, std::size_t leg, std::string_view number)
    : host_(host), id_(id), leg_(leg), state_(CallState::Calling) {
    SipSession& session = host_.sipSession();
    ++session.callCSeq;
    ++session.callIdCounter;
    dialog_.callIdNumber = session.callIdCounter;
    dialog_.newBranchPending = true;
    dialog_.byeBranch = freshBranch(kByeBranch);
    dialog_.localTag = "111" + clockDigits();
    sendInvite(number, session.callCSeq);
    dialog_.inviteCSeq = session.callCSeq;
    if (number == std::string_view(host_.serviceRecord().ivrNumber)) {
        ivr_ = true;
        screen().showStatus("Calling...IVR");
    } else {
        screen().showStatus("Calling..." + host_.shownName(number));
    }
}

void Call::sendInvite(std::string_view target, unsigned long cseq) {
    dialog_.callId = std::to_string(dialog_.callIdNumber) + "@" + identity().localAddress;
    std::string number(target.substr(0, kRemoteNumberMax));
    dialog_.inviteCarriedCredentials = host_.digestState().inviteAuthPending;
    sendInviteRequest(target, "", cseq, sessionBody(false, false));
    dialog_.remoteNumber = number;
}

void Call::sendInviteRequest(std::string_view target, std::string_view toTag, unsigned long cseq,
                             const std::string& body, const DialogRoute* route,
                             std::string_view branch) {
    SipIdentity sip = identity();
    if (branch.empty() && dialog_.newBranchPending)
        dialog_.inviteBranch = std::string(kInviteBranchPrefix) + clockDigits();
    std::string authorization;
    DigestState& digest = host_.digestState();
    if (digest.inviteAuthPending) {
        const AccountBlock& account = host_.accountBlock();
        authorization = buildAuthorizationLine(
            digest, false, account.userName, account.password, switchHostText(sip), target,
            route ? std::string_view(route->requestUri) : std::string_view());
        digest.inviteAuthPending = false;
    }
    InviteParams params;
    params.target = target;
    params.toTag = toTag;
    params.inviteBranch = branch.empty() ? std::string_view(dialog_.inviteBranch) : branch;
    params.route = route;
    params.localTag = dialog_.localTag;
    params.callId = dialog_.callId;
    params.callCSeq = cseq;
    params.authorizationLine = authorization;
    params.body = body;
    params.markers = mediaOptionMarkers();
    send(buildInvite(sip, params));
}

void Call::onInviteResponse(std::string_view text, int status, const MessageIds& ids) {
    bool toCallInvite = !incoming_ && ids.cseq == dialog_.inviteCSeq;
    bool toReInvite = dialog_.reInviteCSeq != 0 && ids.cseq == dialog_.reInviteCSeq;
    if (ended()) {
        if (toCallInvite) onAnswerToEndedCall(text, status);
        return;
    }
    if (!incoming_ && inSetup(state_) && toCallInvite) {
        if (status == 180 || status == 183) {
            onProvisional(text, status);
        } else if (status == 200) {
            onInviteSuccess(text);
        } else if (status == 401 || status == 407) {
            if (!dialog_.inviteCarriedCredentials || challengeIsStale(text))
                readChallenge(text, status, host_.digestState());
            onInviteChallenge(text);
        } else if (status == 487) {
            onRequestTerminated(text);
        } else if (isInviteFailure(status)) {
            onInviteFailure(text);
        }
        return;
    }
    if (state_ != CallState::Connected) return;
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
    } else if (status >= 200 && !toCallInvite && ids.cseq <= host_.sipSession().callCSeq) {
        // The final answer to a re-INVITE that a later one superseded (or a repeat of one):
        // acknowledged, and it changes nothing.
        ackReInviteAnswer(text, status);
    }
    // A provisional answer after the final one moves nothing.
}

void Call::onInviteChallenge(std::string_view text) {
    if (mediaActive_) return;  // early media runs: the call has been put through already
    std::string target = ivr_ ? std::string(host_.serviceRecord().ivrNumber) : dialog_.remoteNumber;
    unsigned long challengeCSeq = cseqNumberOf(text);
    ackChallenge(text, target, false);
    if (dialog_.inviteCarriedCredentials && !challengeIsStale(text)) {
        // The credentials made with the nonce just offered are refused: asking again would
        // only be refused again.
        host_.digestState().inviteAuthPending = false;
        screen().showStatus("Call Disconnected");
        endCall();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ++host_.sipSession().callCSeq;
    sendInvite(target, challengeCSeq + 1);
    dialog_.inviteCSeq = challengeCSeq + 1;
    dialog_.newBranchPending = false;
}

void Call::onAnswerToEndedCall(std::string_view text, int status) {
    if (status < 200) return;
    if (status == 401 || status == 407) {
        // A challenge that arrives after the hang-up is acknowledged and not answered.
        ackChallenge(text, dialog_.remoteNumber, false);
        return;
    }
    sendAck(text);
    if (status == 200 && !dialog_.byeSent) {
        // The answer crossed the hang-up: the switch has connected a call the user ended.
        readDialogTarget(text, 74);
        std::string bye = closingRequest(true);
        dialog_.byeSent = true;
        send(bye);
        closing_.start(bye, processClockMs());
    }
}

void Call::ackChallenge(std::string_view challenge, std::string_view target, bool withinDialog) {
    // The challenge's tag names its own transaction, not the dialog: it goes into the ACK only.
    InviteChallengeIds ids = readInviteChallengeIds(challenge);
    std::optional<DialogRoute> route = withinDialog ? dialogRoute() : std::nullopt;
    ChallengeAckParams ack;
    ack.target = target;
    ack.branch = ids.branch;
    ack.localTag = dialog_.localTag;
    ack.remoteTag = ids.remoteTag;
    ack.callIdCounter = dialog_.callIdNumber;
    ack.challengeCSeq = cseqNumberOf(challenge);
    if (withinDialog) ack.callId = dialog_.callId;
    ack.route = route ? &*route : nullptr;
    send(buildChallengeAck(identity(), ack));
}

void Call::readDialogTarget(std::string_view text, std::size_t tagLimit) {
    std::string to = headerValue(text, "To: <sip:", 150);
    dialog_.remoteTag = textAfter(to, "tag=", tagLimit);
    dialog_.remoteNumber = std::string(cutAt(to, "@").substr(0, kRemoteNumberMax));
}

void Call::noteDialogAnswer(std::string_view text, std::size_t tagLimit) {
    std::string to = headerValue(text, "To: <sip:", 150);
    dialog_.remoteNumber = std::string(cutAt(to, "@").substr(0, kRemoteNumberMax));
    // An answer without a tag (a 200 that repeats the INVITE's To line) confirms the dialog
    // its provisional answer opened: the tag stays.
    std::string tag = textAfter(to, "tag=", tagLimit);
    if (tag.empty()) return;
    dialog_.remoteTag = tag;
    auto& tags = dialog_.answerTags;
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return;
    if (tags.size() == kAnswerTagsKept) tags.erase(tags.begin());
    tags.push_back(tag);
}

void Call::showRateAndTalkTime(std::string_view text, bool provisional) {
    RateAndTalkTime values = readRateAndTalkTime(text);
    if (values.rateShown) screen().showRate(values.rate);
    bool showTalkTime =
        provisional ? values.talkTimeShownAfterProgress : values.talkTimeShownAfterSuccess;
    if (showTalkTime) screen().showTalkTime(values.talkTime);
}

void Call::onProvisional(std::string_view text, int status) {
    applyPeerSession(text);
    noteDialogAnswer(text, 75);
    enter(status == 180 ? CallEvent::Ringing : CallEvent::Progressing);
    if (status == 183) showRateAndTalkTime(text, true);
    screen().showStatus("Call Progressing");
    startMedia();
}

void Call::onInviteSuccess(std::string_view text) {
    applyPeerSession(text);
    noteDialogAnswer(text, 74);
    dialog_.recordRoute = headerValue(text, "Record-Route: ", 200);
    dialog_.routes = recordRoutesBottomUp(text);
    showRateAndTalkTime(text, false);
    sendAck(text);
    enter(CallEvent::Answered);
    startMedia();
    // The answer to a hold re-INVITE leaves the call held: the display keeps saying so.
    host_.showConnected(*this);
}

void Call::sendAck(std::string_view response) {
    FinalResponseAck ack =
        buildAckForFinalResponse(identity(), response, dialog_.callId, dialog_.remoteNumber);
    dialog_.remoteContact = ack.remoteContact;
    dialog_.routeSet = ack.routeSet;
    send(ack.message);
}

void Call::onInviteFailure(std::string_view text) {
    readDialogTarget(text, 74);
    screen().showStatus("Call Disconnected");
    endCall();
    sendAck(text);
}

void Call::onRequestTerminated(std::string_view text) {
    dialog_.remoteTag = textAfter(headerValue(text, "To: ", 250), "tag=", 74);
    sendAck(text);
}

std::string Call::closingRequest(bool bye) const {
    DialogParams params;
    params.remoteContact = dialog_.remoteContact;
    params.remoteNumber = dialog_.remoteNumber;
    params.localTag = dialog_.localTag;
    params.remoteTag = dialog_.remoteTag;
    params.callId = dialog_.callId;
    params.callIdCounter = dialog_.callIdNumber;
    params.inviteCSeq = dialog_.inviteCSeq;
    params.recordRoute = dialog_.recordRoute;
    params.inviteBranch = dialog_.inviteBranch;
    std::optional<DialogRoute> route = dialogRoute();
    if (bye && route) {
        params.route = &*route;
        params.byeBranch = dialog_.byeBranch;
    }
    return bye ? buildBye(identity(), params) : buildCancel(identity(), params);
}

bool Call::onClosingAnswer(std::string_view text, int status, const MessageIds& ids) {
    // The final answer to the BYE or CANCEL still being sent; a second copy's answer, or one
    // that names another request, changes nothing.
    if (!closing_.answeredBy(ids, status)) return false;
    if (status != 200) return true;
    if (ids.method == "BYE")
        onByeAccepted();
    else
        onCancelAccepted(text);
    return true;
}

void Call::onCancelAccepted(std::string_view text) {
    sendAck(text);
    endCall();
    dialog_.remoteContact.clear();
    dialog_.recordRoute.clear();
    dialog_.routeSet.clear();
}

void Call::onByeAccepted() {
    endCall();
    dialog_.remoteContact.clear();
    dialog_.recordRoute.clear();
    dialog_.routeSet.clear();
}

}  // namespace talvo
