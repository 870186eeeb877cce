// Within a call's dialog: which requests name it, the hang-up both ways, hold and resume
// (re-INVITE) and transfer (REFER).
#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/call/call.h"
#include "engine/phone_screen.h"
#include "platform/process_clock.h"
#include "sip/message_fields.h"
#include "sip/sip_ack.h"
#include "sip/sip_refer.h"
#include "sip/sip_responses.h"

namespace talvo {

bool Call::names(const MessageIds& ids, bool inDialog) const {
    if (ended()) return false;
    if (dialog_.callId.empty() || ids.callId != dialog_.callId) return false;
    if (incoming_) {
        // The caller names the call by the From tag of its INVITE; within the dialog it may
        // add the To tag of this phone's 183 (its 200 repeats the INVITE's To line, so a
        // caller may also leave the tag out). The offering INVITE again, or its CANCEL, also
        // carries that INVITE's number.
        if (!dialog_.callerTag.empty() && ids.fromTag != dialog_.callerTag) return false;
        if (!inDialog) return ids.cseq == dialog_.inviteCSeq;
        return ids.toTag.empty() || ids.toTag == dialog_.remoteTag;
    }
    auto answered = [this](const std::string& tag) {
        const auto& tags = dialog_.answerTags;
        return !tag.empty() && std::find(tags.begin(), tags.end(), tag) != tags.end();
    };
    bool fromTheCallee = dialog_.answerTags.empty() || answered(ids.fromTag);
    if (!inDialog) return fromTheCallee && ids.cseq == dialog_.inviteCSeq;
    // A callee names the call by this phone's From tag and its own answer's tag as From, as
    // the standard has it; or, as phones of this make do, by the To tag of its 183 with a
    // From tag of its own.
    return (ids.toTag == dialog_.localTag && fromTheCallee) || answered(ids.toTag);
}

void Call::hangUp() {
    if (state_ == CallState::Incoming) {
        refusedHere_ = true;
        send(buildBusyHere(storedInvite_, dialog_.recordRoute));
        endCall();
        return;
    }
    if (ended()) return;
    // An unanswered call is cancelled, an answered one ended; the request goes out twice,
    // around the end of the call, and then again on its timers until it is answered.
    bool answered = !inSetup(state_);
    screen().showStatus("Disconnecting...Please wait");
    std::string request = closingRequest(answered);
    if (answered) dialog_.byeSent = true;
    send(request);
    endCall();
    send(request);
    closing_.start(request, processClockMs());
}

void Call::onRemoteBye(std::string_view text) {
    endCall();
    send(buildOk(text, ""));
}

std::optional<DialogRoute> Call::dialogRoute() const {
    if (dialog_.routes.empty()) return std::nullopt;
    std::string target = dialog_.remoteContact;
    if (target.empty()) target = dialog_.remoteNumber + "@" + switchHostText(identity());
    return routeWithinDialog(target, dialog_.routes);
}

void Call::toggleHold() {
    if (ended()) return;
    // A press while an earlier re-INVITE waits for its answer supersedes it: that answer is
    // acknowledged when it comes and changes nothing.
    sendReInvite(!held_, false);
    setHeld(!held_);
}

void Call::sendReInvite(bool hold, bool answersChallenge) {
    unsigned long cseq = ++host_.sipSession().callCSeq;
    // Within the dialog: its tag, its Call-ID, and the offer with the hold direction. A
    // record-routed dialog's re-INVITE follows its route set, each a transaction of its own.
    std::optional<DialogRoute> route = dialogRoute();
    std::string branch;
    if (route || answersChallenge) branch = freshBranch(kInviteBranchPrefix);
    sendInviteRequest(dialog_.remoteNumber, dialog_.remoteTag, cseq, sessionBody(hold, !hold),
                      route ? &*route : nullptr, branch);
    dialog_.reInviteCSeq = cseq;
    dialog_.reInviteHolds = hold;
    dialog_.reInviteBranch = branch.empty() ? dialog_.inviteBranch : branch;
    dialog_.reInviteCarriedCredentials = answersChallenge;
    if (!answersChallenge) screen().showStatus(hold ? "Hold" : "UnHold");
}

void Call::ackReInviteAnswer(std::string_view text, int status) {
    std::optional<DialogRoute> route = dialogRoute();
    if (!route) {
        // No proxy keeps the dialog: the ACK is built from the answer, as for the call's own,
        // but the dialog keeps the target and routes its INVITE set up.
        send(buildAckForFinalResponse(identity(), text, dialog_.callId, dialog_.remoteNumber)
                 .message);
        return;
    }
    // A failure's ACK belongs to the re-INVITE's transaction; a 200's is a request of its own.
    std::string branch = status >= 300 ? branchOf(text, 150) : freshBranch(kInviteBranchPrefix);
    send(buildAckWithinDialog(identity(), text, dialog_.callId, *route, branch));
}

void Call::onReInviteSuccess(std::string_view text) {
    dialog_.reInviteCSeq = 0;
    applyPeerSession(text);
    ackReInviteAnswer(text, 200);
    enter(CallEvent::Answered);
    startMedia();
    // The answer to a hold re-INVITE leaves the call held: the display keeps saying so.
    host_.showConnected(*this);
}

void Call::onReInviteChallenge(std::string_view text, int status) {
    ackChallenge(text, dialog_.remoteNumber, true);
    if (dialog_.reInviteCarriedCredentials && !challengeIsStale(text)) {
        onReInviteRefused();
        return;
    }
    readChallenge(text, status, host_.digestState());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sendReInvite(dialog_.reInviteHolds, true);
}

void Call::onReInviteFailure(std::string_view text, int status) {
    ackReInviteAnswer(text, status);
    if (status == 481 || status == 408) {
        // The other side no longer knows the call (or never answers within it): it is over.
        dialog_.reInviteCSeq = 0;
        hangUp();
        return;
    }
    onReInviteRefused();
}

void Call::onReInviteRefused() {
    // The other side never took the change: the call stays as it was.
    dialog_.reInviteCSeq = 0;
    host_.digestState().inviteAuthPending = false;
    setHeld(!dialog_.reInviteHolds);
    screen().showStatus(dialog_.reInviteHolds ? "Hold Failed" : "UnHold Failed");
}

void Call::transfer(std::string_view number) {
    SipSession& session = host_.sipSession();
    ++session.referCSeq;
    if (!host_.digestState().registerAuthPending) session.registerTag = "112" + clockDigits();
    std::string branch = std::string(kRegisterBranchPrefix) + clockDigits();
    std::optional<DialogRoute> route = dialogRoute();
    ReferParams params;
    params.remoteNumber = dialog_.remoteNumber;
    params.branch = branch;
    params.registerTag = session.registerTag;
    params.callId = dialog_.callId;
    params.referCSeq = session.referCSeq;
    params.transferTarget = number;
    params.route = route ? &*route : nullptr;
    send(buildRefer(identity(), params));
    dialog_.referPending = true;
}

bool Call::onReferAccepted(const MessageIds& ids) {
    if (!dialog_.referPending || ended() || ids.cseq != host_.sipSession().referCSeq) return false;
    dialog_.referPending = false;
    onTransferAccepted();
    return true;
}

void Call::onTransferAccepted() {
    hangUp();
    screen().showStatus("Transfer Successfull");
}

}  // namespace talvo
