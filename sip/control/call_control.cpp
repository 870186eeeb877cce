// Call control: dialling, answering and ending calls, and the steps of the call state
// machine that the dispatcher routes answers and requests to.
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "engine/phone_engine.h"
#include "media/sdp.h"
#include "platform/process_clock.h"
#include "records/phone_book_lookup.h"
#include "sip/billing.h"
#include "sip/dialog_route.h"
#include "sip/message_fields.h"
#include "sip/sip_ack.h"
#include "sip/sip_requests.h"
#include "sip/sip_responses.h"
#include "sip/text_ops.h"

namespace talvo {
namespace {

// Stored remote numbers are truncated to 49 characters, and answerTags keeps at most four distinct
// tags, dropping the oldest first.
constexpr std::size_t kRemoteNumberMax = 49;
constexpr std::size_t kAnswerTagsKept = 4;

std::string headerValue(std::string_view text, std::string_view name, std::size_t limit) {
    std::string value;
    copyHeaderValue(text, name, value, limit);
    return value;
}

}  // namespace

// Every SIP message, including answers to requests the switch relays, goes to switchDestination.
void PhoneEngine::sendText(const std::string& message) {
    sendSip(switchDestination, message.data(), message.size());
}

// Each marker is true when its service setting is nonzero; the markers travel in INVITEs, 183
// answers and their session bodies.
MediaOptionMarkers PhoneEngine::mediaOptionMarkers() const {
    return {service.rtpProt != 0, service.rtpRand != 0, service.rtpDup != 0};
}

void PhoneEngine::sendSessionProgress(std::string_view invite) {
    std::string contact = localContactUri();
    // For an incoming call, dialog.remoteTag holds the tag this phone invented for its own
    // answers, so it serves as the To tag of the 183.
    RecordRoutedAnswer routed{contact, dialog.remoteTag};
    sendText(buildSessionProgress(invite, dialog.remoteTag, sessionBody(false, false),
                                  mediaOptionMarkers(), &routed));
}

std::string PhoneEngine::localContactUri() const {
    std::string uri = "sip:" + std::string(account.userName) + "@";
    appendLocalHostPort(uri, sipIdentity());
    return uri;
}

// Without a stored route set there is no route; the target falls back to remoteNumber@switch host
// when no Contact was learned.
std::optional<DialogRoute> PhoneEngine::dialogRoute() const {
    if (dialog.routes.empty()) return std::nullopt;
    std::string target = dialog.remoteContact;
    if (target.empty()) target = dialog.remoteNumber + "@" + switchHostText(sipIdentity());
    return routeWithinDialog(target, dialog.routes);
}

std::string PhoneEngine::shownName(std::string_view number) const {
    std::string name = lookupContactName(files_, number);
    // A contact name shorter than two characters, including an empty result when nothing matches,
    // falls back to the number itself.
    return name.size() >= 2 ? name : std::string(number);
}

std::string PhoneEngine::sessionBody(bool hold, bool resume) const {
    SessionBodyParams params;
    params.localAddress = localAddress;
    params.localMediaPort = static_cast<std::uint16_t>(localMediaPort);
    params.framesPerPacket = static_cast<int>(service.framesPerPacket);
    params.plainG729Label = service.plainG729Label != 0;
    std::string body;
    // When both flags are set, hold wins over resume.
    if (hold)
        buildHoldBody(body, params);
    else if (resume)
        buildResumeBody(body, params);
    else
        buildSessionBody(body, params);
    return body;
}

// Returns -3 for an empty number, -2 while another call runs or before registration, and 1 once
// the INVITE is sent.
int PhoneEngine::dial(std::string_view number) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (number.empty()) return -3;
    if (callState != kCallIdle || !registered) {
        screen_.showStatus("Dialer Busy...Please try later");
        return -2;
    }
    // The per-call reset must come before sendInvite: it builds the Call-ID from callIdCounter,
    // uses localTag, and mints a fresh branch because newBranchPending is set.
    ++dialog.callCSeq;
    ++dialog.callIdCounter;
    remoteMediaAddress.clear();
    remoteMediaPort = 0;
    dialog.remoteContact.clear();
    dialog.recordRoute.clear();
    dialog.routes.clear();
    dialog.answerTags.clear();
    dialog.byeBranch = freshBranch(kByeBranch);
    dialog.callId.clear();
    dialog.newBranchPending = true;
    dialog.inviteCarriedCredentials = false;
    dialog.byeSent = false;
    dialog.localTag = "111" + clockDigits();
    sendInvite(number, dialog.callCSeq);
    // inviteCSeq keeps the CSeq the INVITE went out with, so a later CANCEL or ACK can refer to
    // the same transaction.
    dialog.inviteCSeq = dialog.callCSeq;
    callState = kCallCalling;
    if (number == std::string_view(service.ivrNumber)) {
        isIvrCall = true;
        screen_.showStatus("Calling...IVR");
    } else {
        screen_.showStatus("Calling..." + shownName(number));
    }
    // Stays 0 until startMedia starts the call timer on connection.
    callStartTicks = 0;
    screen_.showDuration("00:00");
    return 1;
}

void PhoneEngine::sendInvite(std::string_view target, unsigned long cseq) {
    dialog.callId = std::to_string(dialog.callIdCounter) + "@" + localAddress;
    std::string number(target.substr(0, kRemoteNumberMax));
    // Records whether this INVITE carries credentials, so that onInviteChallenge can tell a
    // refused answer apart from a first challenge.
    dialog.inviteCarriedCredentials = digest.inviteAuthPending;
    sendInviteRequest(target, "", cseq, sessionBody(false, false));
    dialog.remoteNumber = number;
}

void PhoneEngine::sendInviteRequest(std::string_view target, std::string_view toTag,
                                    unsigned long cseq, const std::string& body,
                                    const DialogRoute* route, std::string_view branch) {
    SipIdentity identity = sipIdentity();
    // A new branch is minted only when no explicit branch is given and newBranchPending is set;
    // after the first challenge retry clears the flag, later INVITEs of the call reuse the stored
    // branch until dial sets the flag again.
    if (branch.empty() && dialog.newBranchPending)
        dialog.inviteBranch = std::string(kInviteBranchPrefix) + clockDigits();
    std::string authorization;
    if (digest.inviteAuthPending) {
        authorization = buildAuthorizationLine(
            digest, false, account.userName, account.password, switchHostText(identity), target,
            route ? std::string_view(route->requestUri) : std::string_view());
        // Credentials are used for one INVITE only; the next one goes out without them unless the
        // flag is raised again.
        digest.inviteAuthPending = false;
    }
    InviteParams params;
    params.target = target;
    params.toTag = toTag;
    params.inviteBranch = branch.empty() ? std::string_view(dialog.inviteBranch) : branch;
    params.route = route;
    params.localTag = dialog.localTag;
    params.callId = dialog.callId;
    params.callCSeq = cseq;
    params.authorizationLine = authorization;
    params.body = body;
    params.markers = mediaOptionMarkers();
    sendText(buildInvite(identity, params));
}

void PhoneEngine::onInviteChallenge(std::string_view text) {
    // The challenge's tag names its own transaction, not the dialog: it goes into the ACK only.
    InviteChallengeIds ids = readInviteChallengeIds(text);
    if (mediaActive) return;  // early media runs: the call has been put through already
    // An IVR call is retried to the configured IVR number rather than the stored remote number.
    std::string target = isIvrCall ? std::string(service.ivrNumber) : dialog.remoteNumber;
    unsigned long challengeCSeq = cseqNumberOf(text);
    ChallengeAckParams ack;
    ack.target = target;
    ack.branch = ids.branch;
    ack.localTag = dialog.localTag;
    ack.remoteTag = ids.remoteTag;
    ack.callIdCounter = dialog.callIdCounter;
    ack.challengeCSeq = challengeCSeq;
    sendText(buildChallengeAck(sipIdentity(), ack));
    // A stale challenge still permits a retry with the new nonce, so only a non-stale challenge
    // after credentials were sent ends the call.
    if (dialog.inviteCarriedCredentials && !challengeIsStale(text)) {
        // The credentials made with the nonce just offered are refused: asking again would
        // only be refused again.
        digest.inviteAuthPending = false;
        screen_.showStatus("Call Disconnected");
        endCall();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ++dialog.callCSeq;
    // The retry uses the challenge's CSeq plus one, for example 5 becomes 6, whatever callCSeq
    // holds.
    sendInvite(target, challengeCSeq + 1);
    dialog.inviteCSeq = challengeCSeq + 1;
    dialog.newBranchPending = false;
}

void PhoneEngine::applyPeerSession(std::string_view text) {
    PeerSession peer = readPeerSession(text);
    remoteMediaAddress = peer.remoteMediaAddress;
    remoteMediaPort = peer.remoteMediaPort;
    dtmfPayloadType = peer.dtmfPayloadType;
}

void PhoneEngine::readDialogTarget(std::string_view text, std::size_t tagLimit) {
    std::string to = headerValue(text, "To: <sip:", 150);
    // The tag is cut to tagLimit characters, and the number is the user part before "@".
    dialog.remoteTag = textAfter(to, "tag=", tagLimit);
    dialog.remoteNumber = std::string(cutAt(to, "@").substr(0, kRemoteNumberMax));
}

void PhoneEngine::noteDialogAnswer(std::string_view text, std::size_t tagLimit) {
    std::string to = headerValue(text, "To: <sip:", 150);
    dialog.remoteNumber = std::string(cutAt(to, "@").substr(0, kRemoteNumberMax));
    // An answer without a tag (a 200 that repeats the INVITE's To line) confirms the dialog
    // its provisional answer opened: the tag stays.
    std::string tag = textAfter(to, "tag=", tagLimit);
    if (tag.empty()) return;
    dialog.remoteTag = tag;
    auto& tags = dialog.answerTags;
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return;
    // With four tags kept, a fifth distinct tag pushes out the oldest; a repeated tag changes only
    // remoteTag.
    if (tags.size() == kAnswerTagsKept) tags.erase(tags.begin());
    tags.push_back(tag);
}

void PhoneEngine::showRateAndTalkTime(std::string_view text, bool provisional) {
    RateAndTalkTime values = readRateAndTalkTime(text);
    if (values.rateShown) screen_.showRate(values.rate);
    bool showTalkTime =
        provisional ? values.talkTimeShownAfterProgress : values.talkTimeShownAfterSuccess;
    if (showTalkTime) screen_.showTalkTime(values.talkTime);
}

void PhoneEngine::onProvisional(std::string_view text, int status) {
    applyPeerSession(text);
    noteDialogAnswer(text, 75);
    // callState takes the response code itself, for example 180 or 183.
    callState = status;
    // Rate and talk time are read from provisional answers only when the status is 183.
    if (status == 183) showRateAndTalkTime(text, true);
    isIncoming = false;
    screen_.showStatus("Call Progressing");
    startMedia();
}

void PhoneEngine::onInviteSuccess(std::string_view text) {
    applyPeerSession(text);
    noteDialogAnswer(text, 74);
    dialog.recordRoute = headerValue(text, "Record-Route: ", 200);
    dialog.routes = recordRoutesBottomUp(text);
    showRateAndTalkTime(text, false);
    sendAck(text);
    // Connected must be set before startMedia, because only a connected call starts the call timer
    // there.
    callState = kCallConnected;
    startMedia();
    // The answer to a hold re-INVITE leaves the call held: the display keeps saying so.
    screen_.showStatus(isHeld ? "Hold" : "Connected");
    isIncoming = false;
}

void PhoneEngine::sendAck(std::string_view response) {
    FinalResponseAck ack =
        buildAckForFinalResponse(sipIdentity(), response, dialog.callId, dialog.remoteNumber);
    // The Contact and route set learned from the final answer are kept for the BYE that later ends
    // the dialog.
    dialog.remoteContact = ack.remoteContact;
    dialog.routeSet = ack.routeSet;
    sendText(ack.message);
}

void PhoneEngine::onInviteFailure(std::string_view text) {
    // endCall runs before callState is forced to idle, since it does nothing once the state is
    // already idle; the ACK goes out after the call is torn down.
    readDialogTarget(text, 74);
    screen_.showStatus("Call Disconnected");
    endCall();
    sendAck(text);
    callState = kCallIdle;
}

void PhoneEngine::startMedia() {
    // The timer starts once per call and only when connected, so early media on a provisional
    // answer does not start it.
    if (!callTimerRunning && callState == kCallConnected) {
        callTimerRunning = true;
        callStartTicks = processClockMs();
        callTimer_.start(callStartTicks);
        callLog_->logConnected(dialog.remoteNumber);
    }
    bool started = startMediaSession();
    // "Connected" is shown here only for incoming calls, and only when the media session started.
    if (isIncoming && started) screen_.showStatus("Connected");
}

void PhoneEngine::onIncomingInvite(std::string_view text) {
    std::string callIdValue = headerValue(text, "Call-ID: ", 100);
    MessageIds ids = readMessageIds(text);
    // A re-INVITE names the current call's dialog, a repeated offer the offering INVITE; any
    // other INVITE is another caller.
    auto sameCall = [&] { return requestNamesCurrentCall(ids, callState != kCallIncoming); };
    auto busy = [&] { sendText(buildBusyHere(text, dialog.recordRoute)); };
    // While media runs, a re-INVITE for this call is answered with a 200 carrying the current
    // session body; any other INVITE is turned away as busy.
    if (mediaActive) {
        if (sameCall())
            sendText(buildOk(text, sessionBody(false, false)));
        else
            busy();
        return;
    }
    // With incoming calls disabled, every new INVITE is refused before any state is touched.
    if (service.incomingCallsEnabled == 0) return busy();
    if (callState != kCallIdle) {
        // While this call rings, a repeated INVITE gets another 183 instead of a busy answer.
        if (callState == kCallIncoming && sameCall()) {
            sendSessionProgress(text);
        } else {
            busy();
        }
        return;
    }
    if (doNotDisturb_) {
        screen_.showStatus("Call rejected by DND ");
        return busy();
    }
    std::string from = textAfter(headerValue(text, "From: ", 250), "<sip:", 250);
    dialog.remoteNumber = std::string(cutAt(from, "@:>;").substr(0, kRemoteNumberMax));
    isIncoming = true;
    // The remote tag is invented here and used as the To tag of this phone's answers; the caller's
    // own From tag is kept in callerTag.
    dialog.remoteTag = "999" + clockDigits() + clockDigits();
    dialog.localTag = "222" + clockDigits();
    dialog.callId = callIdValue;
    dialog.callerTag = ids.fromTag;
    dialog.answerTags.clear();
    dialog.byeBranch = freshBranch(kByeBranch);
    dialog.byeSent = false;
    applyPeerSession(text);
    dialog.remoteContact = textAfter(headerValue(text, "Contact:", 250), " <sip:", 200);
    dialog.recordRoute = headerValue(text, "Record-Route: ", 200);
    dialog.routes = recordRoutesTopDown(text);
    // The media destination is set only when both address and port are known; an address that does
    // not parse becomes 0.
    if (!remoteMediaAddress.empty() && remoteMediaPort != 0) {
        auto address = parseDottedAddress(remoteMediaAddress);
        mediaDestination = {address.value_or(0), static_cast<std::uint16_t>(remoteMediaPort)};
    }
    callState = kCallIncoming;
    localRingPlayback = true;
    startRinging();
    std::string caller = shownName(dialog.remoteNumber);
    screen_.showStatus("Incoming Call " + caller);
    screen_.offerIncomingCall(caller);
    dialog.inviteCSeq = cseqNumberOf(text);
    sendSessionProgress(text);
    // The stored INVITE lets answer() send the 200 and hangUp() the busy answer later; endCall
    // clears it.
    storedInvite = std::string(text);
}

int PhoneEngine::answer() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // Returns 0 when no incoming INVITE is waiting.
    if (storedInvite.empty()) return 0;
    std::string contact = localContactUri();
    RecordRoutedAnswer routed{contact, dialog.remoteTag};
    sendText(buildOk(storedInvite, sessionBody(false, false), &routed));
    callState = kCallConnected;
    startMedia();
    stopRinging();
    return 1;
}

std::string PhoneEngine::closingRequest(bool bye) const {
    SipIdentity identity = sipIdentity();
    DialogParams params;
    params.remoteContact = dialog.remoteContact;
    params.remoteNumber = dialog.remoteNumber;
    params.localTag = dialog.localTag;
    params.remoteTag = dialog.remoteTag;
    params.callId = dialog.callId;
    params.callIdCounter = dialog.callIdCounter;
    params.inviteCSeq = dialog.inviteCSeq;
    params.recordRoute = dialog.recordRoute;
    params.inviteBranch = dialog.inviteBranch;
    std::optional<DialogRoute> route = dialogRoute();
    // A BYE takes the in-dialog route and the BYE branch only when a route set exists; with bye
    // false, a CANCEL is built instead.
    if (bye && route) {
        params.route = &*route;
        params.byeBranch = dialog.byeBranch;
    }
    return bye ? buildBye(identity, params) : buildCancel(identity, params);
}

void PhoneEngine::hangUp() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!socketsReady) return;
    if (callState == kCallIncoming) {
        // A ringing incoming call is declined with a busy answer and ended without a CANCEL or
        // BYE.
        sendText(buildBusyHere(storedInvite, dialog.recordRoute));
        endCall();
        return;
    }
    if (callState == kCallNone || callState == kCallIdle) return;
    // An unanswered call is cancelled, an answered one ended; the request goes out twice,
    // around the end of the call, and then again on its timers until it is answered.
    bool answered =
        callState != kCallCalling && callState != kCallRinging && callState != kCallProgressing;
    screen_.showStatus("Disconnecting...Please wait");
    std::string request = closingRequest(answered);
    // byeSent is marked before the BYE goes out; a CANCEL leaves it false.
    if (answered) dialog.byeSent = true;
    sendText(request);
    endCall();
    sendText(request);
    closing_.start(request, processClockMs());
}

void PhoneEngine::endCall() {
    // A call ends once: later answers and requests for it find it ended.
    if (callState == kCallNone || callState == kCallIdle) return;
    // Each call that really ends triggers a balance query.
    sendBalanceQuery();
    callTimerRunning = false;
    callTimer_.stop();
    screen_.setLastNumber(dialog.remoteNumber);
    if (isIncoming) screen_.closeIncomingCall();
    if (mediaActive) stopMediaSession();
    stopRinging();
    // An incoming call that ends while still ringing shows "Missed Call"; both branches log the
    // end with the state it had.
    if (callState == kCallIncoming) {
        screen_.showStatus("Missed Call");
        callLog_->logCallEnd(callState, isIncoming, dialog.remoteNumber);
    } else if (callState != kCallNone && callState != kCallIdle) {
        screen_.showStatus("Call Disconnected");
        callLog_->logCallEnd(callState, isIncoming, dialog.remoteNumber);
    }
    isIvrCall = false;
    // A hold ends with its call; the next call starts with speech flowing both ways.
    if (isHeld) {
        isHeld = false;
        media_->setHold(0, false);
    }
    soundDevicesReported = false;
    dialog.reInviteCSeq = 0;
    dialog.reInviteCarriedCredentials = false;
    dialog.referPending = false;
    screen_.showRate("-- --");
    screen_.showTalkTime("-- --");
    // The state returns to idle last, so that everything above still sees the call's own state.
    callState = kCallIdle;
    storedInvite.clear();
    isIncoming = false;
    localRingPlayback = false;
}

void PhoneEngine::onRemoteBye(std::string_view text) {
    // The call is torn down before the 200 for the BYE is sent.
    endCall();
    sendText(buildOk(text, ""));
}

void PhoneEngine::onRemoteCancel(std::string_view text) {
    endCall();
    sendText(buildOk(text, ""));
    // The CANCEL gets its own 200, then the pending INVITE is closed with Request Terminated
    // carrying the CANCEL's CSeq number.
    sendText(buildRequestTerminated(text, dialog.recordRoute, cseqNumberOf(text)));
}

void PhoneEngine::onRequestTerminated(std::string_view text) {
    // The tag from this final answer goes into the ACK that sendAck builds from the same text.
    dialog.remoteTag = textAfter(headerValue(text, "To: ", 250), "tag=", 74);
    sendAck(text);
}

void PhoneEngine::onCancelAccepted(std::string_view text) {
    sendAck(text);
    endCall();
    // Route state is cleared after the call ends, so the next call starts without the old Contact
    // or route set.
    dialog.remoteContact.clear();
    dialog.recordRoute.clear();
    dialog.routeSet.clear();
}

void PhoneEngine::onByeAccepted() {
    endCall();
    dialog.remoteContact.clear();
    dialog.recordRoute.clear();
    dialog.routeSet.clear();
}

void PhoneEngine::answerWithOk(std::string_view request) {
    sendText(buildOk(request, ""));
}

void PhoneEngine::shutdown() {
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        // hangUp runs under the lock only when a call is active; stop() is called after the lock
        // is released.
        if (callState != kCallNone && callState != kCallIdle) hangUp();
    }
    stop();
}

}  // namespace talvo
