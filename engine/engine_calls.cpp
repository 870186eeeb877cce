// The engine's calls: the user's operations on them, what they use of the engine, and what a
// front end reads of them.
#include <algorithm>

#include "engine/phone_engine.h"
#include "engine/sound_device_notice.h"
#include "platform/process_clock.h"
#include "records/phone_book_lookup.h"

namespace talvo {
namespace {

// Ended calls kept for their late answers and repeated requests.
constexpr std::size_t kEndedCallsKept = 4;

}  // namespace

// Builds the whole picture under the lock, so every field a front end reads comes from the same
// moment.
EngineSnapshot PhoneEngine::snapshot() const {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    EngineSnapshot s;
    // With calls, only the first (oldest) call's state is reported here; the others are reported
    // through `calls`.
    s.callState = calls_.empty() ? idleState_ : calls_.front()->state();
    s.socketsReady = socketsReady_;
    s.registered = registered_;
    for (const auto& call : calls_) {
        CallView view;
        view.id = call->id();
        view.state = call->state();
        view.number = call->remoteNumber();
        view.shownName = shownName(call->remoteNumber());
        view.incoming = call->incoming();
        view.held = call->held();
        view.mediaActive = call->mediaActive();
        view.mediaDestination = call->mediaDestination();
        view.connectedAtMs = call->connectedAtMs();
        s.calls.push_back(std::move(view));
        // These flags are true when any call has them. For example, a held first call with a
        // ringing second call still reports localRing.
        s.mediaActive = s.mediaActive || call->mediaActive();
        s.localRing = s.localRing || call->localRing();
    }
    s.held = !calls_.empty() && calls_.front()->held();
    s.conference = conference_;
    s.micGain = micGain_;
    s.muted = muted_;
    s.speakerVolume = speakerVolume_;
    s.transferTarget = session_.transferTarget;
    s.registerBackoffMs = registerBackoffMs_;
    // A server with port 0 counts as not offered.
    s.smsAvailable = smsServer_.port != 0;
    s.topUpAvailable = topUpServer_.port != 0;
    return s;
}

bool PhoneEngine::inCall() const {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return !calls_.empty();
}

// Finds the lowest media leg that no call in calls_ uses; calls already moved to ended_ are not
// counted. It takes no lock, because its caller already holds mutex_.
std::optional<std::size_t> PhoneEngine::freeLeg() const {
    for (std::size_t leg = 0; leg < MediaPipeline::kLegs; ++leg) {
        bool taken = std::any_of(calls_.begin(), calls_.end(),
                                 [leg](const auto& call) { return call->leg() == leg; });
        if (!taken) return leg;
    }
    return std::nullopt;
}

DialResult PhoneEngine::dial(std::string_view number) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (number.empty()) return DialResult::EmptyNumber;
    // Only one call can be placed from scratch; a second call goes through conference(). An idle
    // state other than Idle, such as None before registration, also blocks dialing.
    if (!calls_.empty() || idleState_ != CallState::Idle || !registered_) {
        screen_.showStatus("Dialer Busy...Please try later");
        return DialResult::Busy;
    }
    // The first call always gets leg 0. Ids rise by one with each call created, so calls_ and
    // ended_ never share an id.
    calls_.push_back(std::make_unique<Call>(callHost(), nextCallId_++, 0, number));
    screen_.showDuration("00:00");
    return DialResult::Sent;
}

bool PhoneEngine::answer() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // Only the first incoming call is answered, and its result is returned.
    for (const auto& call : calls_)
        if (call->state() == CallState::Incoming) return call->answer();
    return false;
}

void PhoneEngine::hangUp() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // Nothing is sent before the sockets are ready.
    if (!socketsReady_) return;
    // Newest first: a conference's second call, then the first.
    std::vector<Call*> live;
    for (const auto& call : calls_) live.push_back(call.get());
    for (auto it = live.rbegin(); it != live.rend(); ++it) (*it)->hangUp();
    // Every call that now reports ended() leaves calls_.
    retireEndedCalls();
}

// An unknown id hangs up nothing, but calls that ended on their own are still retired.
void PhoneEngine::hangUp(unsigned callId) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!socketsReady_) return;
    for (const auto& call : calls_) {
        if (call->id() != callId) continue;
        call->hangUp();
        break;
    }
    retireEndedCalls();
}

// Outside a conference only the first call is toggled, even while a second call is being set up.
void PhoneEngine::toggleHold() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (calls_.empty()) return;
    if (conference_) {
        // The conference is held as a whole: both parties, or neither.
        bool hold = !calls_.front()->held();
        // Only calls not already in the target state are toggled, and the target follows the first
        // call. For example, if the first call is held and the second is not, hold is false, so
        // only the first call is taken back.
        for (const auto& call : calls_)
            if (call->held() != hold) call->toggleHold();
        return;
    }
    calls_.front()->toggleHold();
}

TransferResult PhoneEngine::transfer(std::string_view number) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (number.empty()) return TransferResult::EmptyNumber;
    // The target is stored, cut to 49 characters, before the call check, so the snapshot shows it
    // even when the transfer returns NoCall. A 60-digit number keeps its first 49 digits.
    session_.transferTarget = std::string(number.substr(0, 49));
    Call* call = firstCall();
    if (!call || call->state() != CallState::Connected) return TransferResult::NoCall;
    call->transfer(session_.transferTarget);
    return TransferResult::Sent;
}

ConferenceResult PhoneEngine::conference(std::string_view number) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (number.empty()) return ConferenceResult::EmptyNumber;
    // At most kLegs calls exist at once, one per media leg.
    if (calls_.size() >= MediaPipeline::kLegs) {
        screen_.showStatus("Dialer Busy...Please try later");
        return ConferenceResult::Full;
    }
    Call* first = firstCall();
    if (!first || first->state() != CallState::Connected || !registered_) {
        screen_.showStatus("Dialer Busy...Please try later");
        return ConferenceResult::NoCall;
    }
    std::optional<std::size_t> leg = freeLeg();
    // The free leg must be bound to its local media port before the second call is created; if
    // binding fails, the result is Full.
    if (!leg || !media_->bindLeg(*leg, localMediaPorts_[*leg], sipRunning_)) {
        screen_.showStatus("Dialer Busy...Please try later");
        return ConferenceResult::Full;
    }
    // The first party waits on hold while the new party is called; callConnected takes it back.
    if (!first->held()) first->toggleHold();
    auto second = std::make_unique<Call>(callHost(), nextCallId_++, *leg, number);
    // Marks the call whose connection turns the pair into a conference.
    joiningCallId_ = second->id();
    calls_.push_back(std::move(second));
    return ConferenceResult::Calling;
}

void PhoneEngine::stopLocalRing() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    for (const auto& call : calls_) call->stopLocalRing();
}

// Moves ended calls from calls_ to ended_ and keeps the rest in their order. ended_ holds only the
// latest kEndedCallsKept calls, so a fifth ended call pushes out the oldest.
void PhoneEngine::retireEndedCalls() {
    for (auto it = calls_.begin(); it != calls_.end();) {
        if (!(*it)->ended()) {
            ++it;
            continue;
        }
        ended_.push_back(std::move(*it));
        it = calls_.erase(it);
        if (ended_.size() > kEndedCallsKept) ended_.pop_front();
    }
}

void PhoneEngine::showCallsAfterAnEnd() {
    // A conference's party left: the other call goes on as a call of two.
    auto live =
        std::find_if(calls_.begin(), calls_.end(), [](const auto& call) { return !call->ended(); });
    // Uses the first call that has not ended. If it is not yet connected, nothing is shown.
    if (live == calls_.end()) return;
    Call* remaining = live->get();
    if (remaining->state() != CallState::Connected) return;
    if (remaining->held()) {
        remaining->toggleHold();  // the call that waited for the new party is taken back
        return;
    }
    screen_.showStatus("Connected");
}

// ---- What a call uses of the engine ------------------------------------------------------

void PhoneEngine::sendToSwitch(const std::string& message) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    sendSip(switchDestination_, message.data(), message.size());
    // A request sent from another thread may have started a retransmission timer, which the
    // receive thread's sleep must end for.
    if (std::this_thread::get_id() != sipThreadId_) sipWake_.signal();
}

// Read fresh on each call, so it always reflects the current service, account and local socket
// fields.
SipIdentity PhoneEngine::sipIdentity() const {
    SipIdentity identity;
    identity.switchHost = service_.switchHost;
    identity.switchPort = service_.switchPort;
    identity.userName = account_.userName;
    identity.callerId = account_.callerId;
    identity.localAddress = localAddress_;
    identity.localSipPort = localSipPort_;
    return identity;
}

// A leg out of range gives 0.
int PhoneEngine::mediaPort(std::size_t leg) const {
    return leg < MediaPipeline::kLegs ? localMediaPorts_[leg] : 0;
}

// Copies at most kMaxPrefix bytes of the service's media prefix; a longer stored length is cut to
// kMaxPrefix. compact follows whether the service has a prefix at all.
RtpSettings PhoneEngine::rtpSettings(int dtmfPayloadType) const {
    RtpSettings settings;
    settings.payloadType = payloadType_;
    settings.framesPerPacket = static_cast<int>(service_.framesPerPacket);
    settings.mediaPrefixLength =
        std::min<std::size_t>(service_.mediaPrefixLength, RtpSettings::kMaxPrefix);
    std::copy(service_.mediaPrefix, service_.mediaPrefix + settings.mediaPrefixLength,
              settings.mediaPrefix.begin());
    settings.compact = service_.hasPrefix();
    settings.rtpRand = service_.rtpRand != 0;
    settings.rtpDup = service_.rtpDup != 0;
    settings.dtmfPayloadType = dtmfPayloadType;
    settings.jitterDepth = service_.jitterDepth;
    return settings;
}

// A phone-book name shorter than two characters is not used. For example, a name "A" shows as the
// number instead.
std::string PhoneEngine::shownName(std::string_view number) const {
    std::string name = lookupContactName(files_, number);
    return name.size() >= 2 ? name : std::string(number);
}

// earlierConnected means another live call has already connected. The talk timer restarts only
// when no such call exists, so the first connected call keeps the count.
void PhoneEngine::callConnected(Call& call) {
    // The display counts the first connected call's talk time.
    bool earlierConnected = std::any_of(calls_.begin(), calls_.end(), [&](const auto& other) {
        return other.get() != &call && other->connectedAtMs() != 0 && !other->ended();
    });
    if (!earlierConnected) callTimer_.start(call.connectedAtMs());
    if (call.id() == joiningCallId_) {
        joiningCallId_ = 0;
        // The new party is there: the first call is taken back, and the two are bridged. (When
        // the first call ended meanwhile, the new one is simply a call of two.)
        if (!earlierConnected) return;
        conference_ = true;
        // Every other held call is taken back, so both parties and this phone hear each other.
        for (const auto& other : calls_)
            if (other.get() != &call && other->held()) other->toggleHold();
        showConferenceStatus();
    }
}

void PhoneEngine::showConferenceStatus() {
    // "Conference" and who is in it: "Conference 1002 + Anders Lind".
    std::string text = "Conference";
    const char* separator = " ";
    for (const auto& call : calls_) {
        // Ended calls still in calls_ are left out of the list.
        if (call->ended()) continue;
        text += separator + shownName(call->remoteNumber());
        separator = " + ";
    }
    screen_.showStatus(text);
}

// Sends a balance query after every ended call. Conference mode is dropped in every case; when one
// party is left, the call continues as a call of two.
void PhoneEngine::callEnded(Call& call) {
    sendBalanceQuery();
    bool othersLive = std::any_of(calls_.begin(), calls_.end(), [&](const auto& other) {
        return other.get() != &call && !other->ended();
    });
    if (call.id() == joiningCallId_) joiningCallId_ = 0;
    conference_ = false;
    // The last live call ended: the timer, mute and sound-device notice flag are reset and the
    // rate and talk-time fields are blanked.
    if (!othersLive) {
        callTimer_.stop();
        // The next call starts with the microphone open.
        muted_ = false;
        media_->setMuted(false);
        soundDevicesReported_ = false;
        screen_.showRate("-- --");
        screen_.showTalkTime("-- --");
        return;
    }
    // The other call goes on: the display counts its talk time from now on.
    for (const auto& other : calls_) {
        if (other.get() == &call || other->ended() || other->connectedAtMs() == 0) continue;
        callTimer_.start(other->connectedAtMs());
        break;
    }
    showCallsAfterAnEnd();
}

// Hold wins over conference, and conference wins over plain Connected.
void PhoneEngine::showConnected(Call& call) {
    if (call.held())
        screen_.showStatus("Hold");
    else if (conference_)
        showConferenceStatus();
    else
        screen_.showStatus("Connected");
}

// Diagnostics hear of every call's media start. The sound-device notice is shown at most once
// until callEnded clears the flag after the last call.
void PhoneEngine::mediaStarted(Call& call) {
    if (diagnostics_) diagnostics_->mediaStarted(call.mediaDestination());
    // Once for the calls: which sound device they go on without.
    if (soundDevicesReported_) return;
    MediaPipeline::SoundDevices devices = media_->soundDevices();
    std::string notice = soundDeviceNotice(devices.microphone, devices.speaker);
    // An empty notice leaves the flag clear, so the next media start checks the devices again.
    if (notice.empty()) return;
    soundDevicesReported_ = true;
    screen_.showMessage(notice, kSoundDeviceCaption);
}

void PhoneEngine::mediaStopped(Call& call) {
    (void)call;
    if (diagnostics_) diagnostics_->mediaStopped();
}

// Only telephone-event codes 0 to 11 pass; anything else is dropped.
void PhoneEngine::queueDtmf(int event) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (event < 0 || event > 11) return;
    media_->queueDtmf(event);
}

bool PhoneEngine::setMuted(bool muted) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // Mute needs a call. Without one the request is refused and muted_ keeps its value.
    if (calls_.empty()) return false;
    muted_ = muted;
    media_->setMuted(muted);
    return true;
}

// The gain is stored and passed to the pipeline at once, with or without a call.
void PhoneEngine::setMicGain(int percent) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    micGain_ = percent;
    media_->setMicGain(percent);
}

void PhoneEngine::setSpeakerVolume(int level) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    speakerVolume_ = level;
    media_->setSpeakerVolume(level);
}

}  // namespace talvo

namespace talvo {

// Only records the level; the media pipeline is not told about it.
void PhoneEngine::presetSpeakerVolume(int level) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    speakerVolume_ = level;
}

// Does nothing when the level is unchanged. The level reaches the pipeline only while a call's
// media or local ring plays; otherwise it is only stored.
void PhoneEngine::changeSpeakerVolume(int level) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (level == speakerVolume_) return;
    bool soundPlays = std::any_of(calls_.begin(), calls_.end(), [](const auto& call) {
        return call->mediaActive() || call->localRing();
    });
    // setSpeakerVolume locks mutex_ again, which the recursive_mutex allows on this thread.
    if (soundPlays)
        setSpeakerVolume(level);
    else
        speakerVolume_ = level;
}

}  // namespace talvo
