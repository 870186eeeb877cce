// Hold and resume (re-INVITE), transfer (REFER) and the conference hand-over.
#include <chrono>
#include <thread>

#include "engine/phone_engine.h"
#include "platform/process_clock.h"
#include "sip/dialog_route.h"
#include "sip/digest.h"
#include "sip/message_fields.h"
#include "sip/sip_ack.h"
#include "sip/sip_refer.h"
#include "sip/sip_requests.h"

namespace talvo {

void PhoneEngine::toggleHold() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (callState == kCallNone || callState == kCallIdle) return;
    // A press while an earlier re-INVITE waits for its answer supersedes it: that answer is
    // acknowledged when it comes and changes nothing.
    sendReInvite(!isHeld, false);
    isHeld = !isHeld;
    media_->setHold(0, isHeld);
}

void PhoneEngine::sendReInvite(bool hold, bool answersChallenge) {
    ++dialog.callCSeq;
    // Within the dialog: its tag, its Call-ID, and the offer with the hold direction. A
    // record-routed dialog's re-INVITE follows its route set, each a transaction of its own.
    std::optional<DialogRoute> route = dialogRoute();
    std::string branch;
    if (route || answersChallenge) branch = freshBranch(kInviteBranchPrefix);
    std::string target = dialog.remoteNumber;
    sendInviteRequest(target, dialog.remoteTag, dialog.callCSeq, sessionBody(hold, !hold),
                      route ? &*route : nullptr, branch);
    dialog.reInviteCSeq = dialog.callCSeq;
    dialog.reInviteHolds = hold;
    dialog.reInviteBranch = branch.empty() ? dialog.inviteBranch : branch;
    dialog.reInviteCarriedCredentials = answersChallenge;
    if (!answersChallenge) screen_.showStatus(hold ? "Hold" : "UnHold");
}

void PhoneEngine::ackReInviteAnswer(std::string_view text, int status) {
    std::optional<DialogRoute> route = dialogRoute();
    if (!route) {
        // No proxy keeps the dialog: the ACK is built from the answer, as for the call's own,
        // but the dialog keeps the target and routes its INVITE set up.
        sendText(buildAckForFinalResponse(sipIdentity(), text, dialog.callId, dialog.remoteNumber)
                     .message);
        return;
    }
    // A failure's ACK belongs to the re-INVITE's transaction; a 200's is a request of its own.
    std::string branch = status >= 300 ? branchOf(text, 150) : freshBranch(kInviteBranchPrefix);
    sendText(buildAckWithinDialog(sipIdentity(), text, dialog.callId, *route, branch));
}

void PhoneEngine::onReInviteSuccess(std::string_view text) {
    dialog.reInviteCSeq = 0;
    applyPeerSession(text);
    ackReInviteAnswer(text, 200);
    startMedia();
    // The answer to a hold re-INVITE leaves the call held: the display keeps saying so.
    screen_.showStatus(isHeld ? "Hold" : "Connected");
}

void PhoneEngine::onReInviteChallenge(std::string_view text, int status) {
    InviteChallengeIds ids = readInviteChallengeIds(text);
    std::optional<DialogRoute> route = dialogRoute();
    ChallengeAckParams ack;
    ack.target = dialog.remoteNumber;
    ack.branch = ids.branch;
    ack.localTag = dialog.localTag;
    ack.remoteTag = ids.remoteTag;
    ack.callId = dialog.callId;
    ack.challengeCSeq = cseqNumberOf(text);
    ack.route = route ? &*route : nullptr;
    sendText(buildChallengeAck(sipIdentity(), ack));
    if (dialog.reInviteCarriedCredentials && !challengeIsStale(text)) {
        onReInviteRefused(status);
        return;
    }
    readChallenge(text, status, digest);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sendReInvite(dialog.reInviteHolds, true);
}

void PhoneEngine::onReInviteFailure(std::string_view text, int status) {
    ackReInviteAnswer(text, status);
    if (status == 481 || status == 408) {
        // The other side no longer knows the call (or never answers within it): it is over.
        dialog.reInviteCSeq = 0;
        hangUp();
        return;
    }
    onReInviteRefused(status);
}

void PhoneEngine::onReInviteRefused(int status) {
    (void)status;
    // The other side never took the change: the call stays as it was.
    dialog.reInviteCSeq = 0;
    digest.inviteAuthPending = false;
    bool stillHeld = !dialog.reInviteHolds;
    if (isHeld != stillHeld) {
        isHeld = stillHeld;
        media_->setHold(0, isHeld);
    }
    screen_.showStatus(dialog.reInviteHolds ? "Hold Failed" : "UnHold Failed");
}

void PhoneEngine::transfer(std::string_view number) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (number.empty()) return;
    dialog.transferTarget = std::string(number.substr(0, 49));
    if (!isIncoming) return;  // only a received call can be handed over
    ++dialog.referCSeq;
    if (!digest.registerAuthPending) dialog.registerTag = "112" + clockDigits();
    std::string branch = std::string(kRegisterBranchPrefix) + clockDigits();
    std::optional<DialogRoute> route = dialogRoute();
    ReferParams params;
    params.remoteNumber = dialog.remoteNumber;
    params.branch = branch;
    params.registerTag = dialog.registerTag;
    params.callId = dialog.callId;
    params.referCSeq = dialog.referCSeq;
    params.transferTarget = dialog.transferTarget;
    params.route = route ? &*route : nullptr;
    sendText(buildRefer(sipIdentity(), params));
    dialog.referPending = true;
}

void PhoneEngine::onTransferAccepted() {
    hangUp();
    screen_.showStatus("Transfer Successfull");
}

void PhoneEngine::openConferenceLeg(std::string_view number) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // The second leg gets its own engine with this one's settings and account. It is never
    // started or registered, so it refuses to dial and says so on this phone's status line.
    conferenceLeg_ = std::make_unique<PhoneEngine>(deployment, files_, screen_);
    conferenceLeg_->service = service;
    conferenceLeg_->account = account;
    conferenceLeg_->dial(number);
}

}  // namespace talvo
