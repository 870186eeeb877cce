// Hold and resume (re-INVITE), transfer (REFER) and the conference hand-over.
#include "engine/phone_engine.h"
#include "sip/sip_refer.h"
#include "sip/sip_requests.h"

namespace talvo {

void PhoneEngine::toggleHold() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (callState == kCallNone || callState == kCallIdle) return;
    sendReInvite(!isHeld);
    isHeld = !isHeld;
    media_->setHold(isHeld);
}

void PhoneEngine::sendReInvite(bool hold) {
    ++dialog.callCSeq;
    // Within the dialog: its tag, its Call-ID, and the offer with the hold direction.
    std::string target = dialog.remoteNumber;
    sendInviteRequest(target, dialog.remoteTag, dialog.callCSeq, sessionBody(hold, !hold));
    dialog.reInviteCSeq = dialog.callCSeq;
    screen_.showStatus(hold ? "Hold" : "UnHold");
}

void PhoneEngine::transfer(std::string_view number) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (number.empty()) return;
    dialog.transferTarget = std::string(number.substr(0, 49));
    if (!isIncoming) return;  // only a received call can be handed over
    ++dialog.referCSeq;
    if (!digest.registerAuthPending) dialog.registerTag = "112" + clockDigits();
    std::string branch = std::string(kRegisterBranchPrefix) + clockDigits();
    ReferParams params;
    params.remoteNumber = dialog.remoteNumber;
    params.branch = branch;
    params.registerTag = dialog.registerTag;
    params.callId = dialog.callId;
    params.referCSeq = dialog.referCSeq;
    params.transferTarget = dialog.transferTarget;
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
