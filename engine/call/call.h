#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/call/call_dialog.h"
#include "engine/call/call_host.h"
#include "engine/call/call_state.h"
#include "engine/request_retransmission.h"
#include "platform/ipv4.h"
#include "records/call_log_store.h"
#include "sip/dialog_route.h"
#include "sip/message_ids.h"
#include "sip/sip_requests.h"

namespace talvo {

// One call, placed here or received: its SIP dialog, its state, its hold and transfer, its
// media on one leg of the media pipeline, and its call-log record. The engine creates it, routes
// to it every message that names its dialog, and keeps it a while after it ends, so that late
// answers and repeated requests still find their dialog. Every member is called with the engine
// lock held.
class Call {
  public:
    // A call to `number` on media leg `leg`: sends the INVITE.
    Call(CallHost& host, unsigned id, std::size_t leg, std::string_view number);
    // A call offered by `invite`, on media leg `leg`: answers it 183 and rings.
    Call(CallHost& host, unsigned id, std::size_t leg, std::string_view invite,
         const MessageIds& ids);
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    unsigned id() const { return id_; }
    std::size_t leg() const { return leg_; }
    CallState state() const { return state_; }
    bool ended() const { return state_ == CallState::Idle; }
    bool incoming() const { return incoming_; }
    bool held() const { return held_; }
    bool mediaActive() const { return mediaActive_; }
    bool localRing() const { return localRing_; }
    const std::string& callId() const { return dialog_.callId; }
    const std::string& remoteNumber() const { return dialog_.remoteNumber; }
    const std::string& recordRoute() const { return dialog_.recordRoute; }
    const Ipv4Endpoint& mediaDestination() const { return mediaDestination_; }
    // Process clock at connection; 0 before.
    long connectedAtMs() const { return connectedAtMs_; }

    // The user's steps.
    bool answer();
    void hangUp();
    void toggleHold();
    void transfer(std::string_view number);
    void stopLocalRing() { localRing_ = false; }

    // Whether a request with `ids` names this call: one within its dialog (`inDialog`), or the
    // offering INVITE again or its CANCEL.
    bool names(const MessageIds& ids, bool inDialog) const;

    // What the dispatcher hands over.
    void onInviteResponse(std::string_view text, int status, const MessageIds& ids);
    // The final answer to this call's BYE or CANCEL; false when it answers neither.
    bool onClosingAnswer(std::string_view text, int status, const MessageIds& ids);
    // A 202 to this call's REFER; false when no REFER of this call waits for it.
    bool onReferAccepted(const MessageIds& ids);
    // An INVITE that names this call: a re-INVITE, or the offer again.
    void onInviteAgain(std::string_view text);
    void onRemoteBye(std::string_view text);
    void onRemoteCancel(std::string_view text);

    // The copy of the BYE or CANCEL due at `nowMs`, if any (sent by the caller).
    const std::string* dueRetransmission(long nowMs) { return closing_.due(nowMs); }
    std::optional<long> msUntilRetransmission(long nowMs) const {
        return closing_.msUntilDue(nowMs);
    }

  private:
    // The one place a call's state changes.
    bool enter(CallEvent event);

    // Placing the call.
    void sendInvite(std::string_view target, unsigned long cseq);
    void sendInviteRequest(std::string_view target, std::string_view toTag, unsigned long cseq,
                           const std::string& body, const DialogRoute* route = nullptr,
                           std::string_view branch = {});
    void onProvisional(std::string_view text, int status);
    void onInviteSuccess(std::string_view text);
    void onInviteFailure(std::string_view text);
    void onInviteChallenge(std::string_view text);
    void onRequestTerminated(std::string_view text);
    void onAnswerToEndedCall(std::string_view text, int status);
    // The ACK of a 401 or 407 to an INVITE of this call to `target`: the call's INVITE, or a
    // request `withinDialog` (which keeps the call's Call-ID and follows its route).
    void ackChallenge(std::string_view challenge, std::string_view target, bool withinDialog);
    void readDialogTarget(std::string_view text, std::size_t tagLimit);
    void noteDialogAnswer(std::string_view text, std::size_t tagLimit);
    void showRateAndTalkTime(std::string_view text, bool provisional);
    void sendAck(std::string_view response);
    // The BYE (answered call) or CANCEL (unanswered) of the dialog.
    std::string closingRequest(bool bye) const;
    void onCancelAccepted(std::string_view text);
    void onByeAccepted();

    // Within the dialog: hold, resume and transfer.
    void sendReInvite(bool hold, bool answersChallenge);
    void onReInviteSuccess(std::string_view text);
    void onReInviteChallenge(std::string_view text, int status);
    void onReInviteFailure(std::string_view text, int status);
    void onReInviteRefused();
    void ackReInviteAnswer(std::string_view text, int status);
    void onTransferAccepted();
    // Where requests within the dialog go when a proxy record-routed it.
    std::optional<DialogRoute> dialogRoute() const;

    // Answers to an offered INVITE.
    void sendSessionProgress(std::string_view invite);
    void sendOk(std::string_view request, bool withAnswer);
    std::string localContactUri() const;

    // Media and the records.
    void startMedia();
    bool startMediaSession();
    void stopMediaSession();
    void startRinging();
    void stopRinging();
    void applyPeerSession(std::string_view text);
    std::string sessionBody(bool hold, bool resume) const;
    MediaOptionMarkers mediaOptionMarkers() const;
    void setHeld(bool held);
    // Ends the call once: media off, the record written, the displays reset.
    void endCall();

    void send(const std::string& message) { host_.sendToSwitch(message); }
    PhoneScreen& screen() { return host_.phoneScreen(); }
    SipIdentity identity() const { return host_.sipIdentity(); }

    CallHost& host_;
    const unsigned id_;
    const std::size_t leg_;
    CallState state_;
    CallDialog dialog_;
    bool incoming_ = false;
    bool ivr_ = false;
    std::string storedInvite_;  // the INVITE that offered a received call, until it ends
    std::string remoteMediaAddress_;
    std::uint32_t remoteMediaPort_ = 0;
    int dtmfPayloadType_ = 101;
    Ipv4Endpoint mediaDestination_{};
    bool mediaActive_ = false;
    bool ringing_ = false;
    bool localRing_ = false;
    bool refusedHere_ = false;  // an offered call this phone turned down
    bool held_ = false;
    long connectedAtMs_ = 0;
    CallLogStore::Connection connection_;
    RequestRetransmission closing_;  // the last BYE or CANCEL, until its final answer
};

}  // namespace talvo
