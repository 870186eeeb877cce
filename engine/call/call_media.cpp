// A call's media on its leg of the media pipeline, its state changes, and its end.
#include "engine/call/call.h"
#include "engine/phone_screen.h"
#include "media/media_pipeline.h"
#include "media/sdp.h"
#include "platform/process_clock.h"

namespace talvo {

// Asks the transition table for the state `event` leads to. When it gives nullopt, state_ stays as
// it was and the result is false; an Accepted event while Calling is one such case. The callers
// shown here ignore this result.
bool Call::enter(CallEvent event) {
    std::optional<CallState> next = nextCallState(state_, event);
    if (!next) return false;
    state_ = *next;
    return true;
}

// Each of the three markers is true exactly when its service-record field is nonzero.
MediaOptionMarkers Call::mediaOptionMarkers() const {
    const ServiceRecord& service = host_.serviceRecord();
    return {service.rtpProt != 0, service.rtpRand != 0, service.rtpDup != 0};
}

std::string Call::sessionBody(bool hold, bool resume) const {
    const ServiceRecord& service = host_.serviceRecord();
    SipIdentity sip = identity();
    SessionBodyParams params;
    params.localAddress = sip.localAddress;
    params.localMediaPort = static_cast<std::uint16_t>(host_.mediaPort(leg_));
    params.framesPerPacket = static_cast<int>(service.framesPerPacket);
    params.plainG729Label = service.plainG729Label != 0;
    // Hold is checked before resume, so hold wins when both flags are set; with neither set, the
    // plain session body is built.
    std::string body;
    if (hold)
        buildHoldBody(body, params);
    else if (resume)
        buildResumeBody(body, params);
    else
        buildSessionBody(body, params);
    return body;
}

// All three fields are overwritten even when the text carries no media address or port, and
// startMediaSession then refuses to start.
void Call::applyPeerSession(std::string_view text) {
    PeerSession peer = readPeerSession(text);
    remoteMediaAddress_ = peer.remoteMediaAddress;
    remoteMediaPort_ = peer.remoteMediaPort;
    dtmfPayloadType_ = peer.dtmfPayloadType;
}

void Call::startMedia() {
    // A zero connectedAtMs_ means the call has not yet connected, so this block runs once per
    // call.
    if (connectedAtMs_ == 0 && state_ == CallState::Connected) {
        // The first connection of the call: its talk time starts.
        connectedAtMs_ = processClockMs();
        // A clock reading of 0 is stored as 1, so that zero keeps meaning "never connected".
        if (connectedAtMs_ == 0) connectedAtMs_ = 1;
        connection_ = host_.callLogStore().connectedNow(dialog_.remoteNumber);
        host_.callConnected(*this);
    }
    bool started = startMediaSession();
    if (incoming_ && started) screen().showStatus("Connected");
}

bool Call::startMediaSession() {
    // When the address is empty, the port is 0 or the address does not parse, the pipeline is left
    // untouched and the result is false.
    if (remoteMediaAddress_.empty() || remoteMediaPort_ == 0) return false;
    auto address = parseDottedAddress(remoteMediaAddress_);
    if (!address) return false;
    mediaDestination_ = {*address, static_cast<std::uint16_t>(remoteMediaPort_)};
    MediaPipeline& media = host_.mediaPipeline();
    // The leg's settings go in before its media starts.
    media.setSettings(leg_, host_.rtpSettings(dtmfPayloadType_));
    media.startMedia(leg_, mediaDestination_);
    mediaActive_ = true;
    host_.mediaStarted(*this);
    return true;
}

void Call::stopMediaSession() {
    // stopMedia is called even when no media was active; the host is told only when media was
    // running.
    bool wasActive = mediaActive_;
    mediaActive_ = false;
    host_.mediaPipeline().stopMedia(leg_);
    if (wasActive) host_.mediaStopped(*this);
}

void Call::startRinging() {
    MediaPipeline& media = host_.mediaPipeline();
    media.setSettings(leg_, host_.rtpSettings(dtmfPayloadType_));
    // Rings toward whatever destination is stored at this point, which for an offered call was set
    // in its constructor.
    media.startRinging(leg_, mediaDestination_, localRing_);
    ringing_ = true;
}

void Call::stopRinging() {
    // The guard makes a second call do nothing, since endCall calls this unconditionally.
    if (!ringing_) return;
    ringing_ = false;
    host_.mediaPipeline().stopRinging();
}

void Call::setHeld(bool held) {
    held_ = held;
    host_.mediaPipeline().setHold(leg_, held);
}

void Call::endCall() {
    // A call ends once: later answers and requests for it find it ended.
    if (ended()) return;
    screen().setLastNumber(dialog_.remoteNumber);
    if (incoming_) screen().closeIncomingCall();
    if (mediaActive_) stopMediaSession();
    stopRinging();
    // The state is taken before enter(Ended) turns it to Idle, so the missed-call branch and the
    // log see the state at hang-up; a Progressing call is logged as 183.
    CallState endState = state_;
    if (endState == CallState::Incoming) {
        screen().showStatus("Missed Call");
        // An offered call refused on this phone is reported as missed in the status line, but it
        // gets no missed-call entry.
        if (!refusedHere_) screen().showMissedCall(host_.shownName(dialog_.remoteNumber));
    } else {
        screen().showStatus("Call Disconnected");
    }
    host_.callLogStore().logCallEnd(connection_, static_cast<int>(endState), incoming_,
                                    dialog_.remoteNumber);
    // A hold ends with its call; the next call starts with speech flowing both ways.
    if (held_) setHeld(false);
    dialog_.reInviteCSeq = 0;
    dialog_.reInviteCarriedCredentials = false;
    dialog_.referPending = false;
    // This reaches Idle from every state except None and Idle, which stay as they are.
    enter(CallEvent::Ended);
    storedInvite_.clear();
    localRing_ = false;
    // The host hears of the end last, after media, ringing, hold and dialog fields have been
    // reset.
    host_.callEnded(*this);
}

}  // namespace talvo
