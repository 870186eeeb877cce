// Media start and stop as call control sees them, and the settings the media threads use.
#include "engine/phone_engine.h"
#include "engine/sound_device_notice.h"

namespace talvo {
namespace {

// Builds the media threads' settings from a service record. The prefix is cut to kMaxPrefix bytes,
// and compact follows whether the service has a prefix.
RtpSettings rtpSettingsOf(const ServiceRecord& service, int payloadType, int dtmfPayloadType) {
    RtpSettings settings;
    settings.payloadType = payloadType;
    settings.framesPerPacket = static_cast<int>(service.framesPerPacket);
    settings.mediaPrefixLength =
        std::min<std::size_t>(service.mediaPrefixLength, RtpSettings::kMaxPrefix);
    std::copy(service.mediaPrefix, service.mediaPrefix + settings.mediaPrefixLength,
              settings.mediaPrefix.begin());
    settings.compact = service.hasPrefix();
    settings.rtpRand = service.rtpRand != 0;
    settings.rtpDup = service.rtpDup != 0;
    settings.dtmfPayloadType = dtmfPayloadType;
    settings.jitterDepth = service.jitterDepth;
    return settings;
}

}  // namespace

// Starts nothing and returns false when the remote address or port is missing or the address does
// not parse as dotted. On success, media runs on leg 0.
bool PhoneEngine::startMediaSession() {
    if (remoteMediaAddress.empty() || remoteMediaPort == 0) return false;
    auto address = parseDottedAddress(remoteMediaAddress);
    if (!address) return false;
    mediaDestination = {*address, static_cast<std::uint16_t>(remoteMediaPort)};
    media_->setSettings(0, rtpSettingsOf(service, payloadType, dtmfPayloadType));
    media_->startMedia(0, mediaDestination);
    mediaActive = true;
    if (diagnostics_) diagnostics_->mediaStarted(mediaDestination);
    reportMissingSoundDevices();
    return true;
}

void PhoneEngine::reportMissingSoundDevices() {
    // The notice is shown at most once. An empty notice leaves the flag clear, so the next start
    // checks again.
    if (soundDevicesReported) return;
    MediaPipeline::SoundDevices devices = media_->soundDevices();
    std::string notice = soundDeviceNotice(devices.microphone, devices.speaker);
    if (notice.empty()) return;
    soundDevicesReported = true;
    screen_.showMessage(notice, kSoundDeviceCaption);
}

void PhoneEngine::stopMediaSession() {
    // Diagnostics hear of the stop only when media was running, so a repeated stop reports it
    // once.
    bool wasActive = mediaActive;
    mediaActive = false;
    media_->stopMedia(0);
    if (diagnostics_ && wasActive) diagnostics_->mediaStopped();
}

void PhoneEngine::startRinging() {
    // Settings are pushed before ringing starts, so ring packets use the current payload types.
    media_->setSettings(0, rtpSettingsOf(service, payloadType, dtmfPayloadType));
    media_->startRinging(0, mediaDestination, localRingPlayback);
}

void PhoneEngine::stopRinging() {
    media_->stopRinging();
}

void PhoneEngine::queueDtmf(int event) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // Only telephone-event codes 0 to 11 pass.
    if (event < 0 || event > 11) return;
    media_->queueDtmf(event);
}

void PhoneEngine::setMicGain(int percent) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    micGain = percent;
    media_->setMicGain(percent);
}

void PhoneEngine::setSpeakerVolume(int level) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    speakerVolume = level;
    media_->setSpeakerVolume(level);
}

}  // namespace talvo
