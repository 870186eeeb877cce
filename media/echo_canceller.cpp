/*
 * Sets up a WebRTC audio processor once for 8 kHz mono echo cancellation, noise suppression and
 * gain control. It then feeds the processor far-end frames and processes near-end frames in place,
 * each under the one lock. A failed setup leaves no processor, and both sides then return without
 * touching audio.
 */
#include "media/echo_canceller.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <cstring>

namespace talvo {
namespace {

constexpr int kMaxDelayMs = 500;

// Both frames are reshaped before every use, so the processor always reads 8000 Hz, one channel
// and 80 samples.
void shapeFrame(webrtc::AudioFrame& frame) {
    frame.sample_rate_hz_ = EchoCanceller::kSampleRate;
    frame.num_channels_ = 1;
    frame.samples_per_channel_ = EchoCanceller::kFrameSamples;
}

}  // namespace

EchoCanceller::EchoCanceller()
    : far_(std::make_unique<webrtc::AudioFrame>()), near_(std::make_unique<webrtc::AudioFrame>()) {
    // The extended filter covers echo tails and delay misestimates of a few hundred
    // milliseconds, as desktop sound paths have; delay-agnostic mode follows the real delay
    // when the reported one is off. The experimental gain control would steer the system
    // microphone level, which the volume sliders own.
    webrtc::Config config;
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    apm_.reset(webrtc::AudioProcessing::Create(config));
    // configure() may itself drop the processor, which leaves ready() false.
    if (apm_) configure();
    shapeFrame(*far_);
    shapeFrame(*near_);
}

EchoCanceller::~EchoCanceller() = default;

void EchoCanceller::configure() {
    using webrtc::AudioProcessing;
    // The ok chain stops at the first call that fails.
    bool ok = apm_->Initialize(kSampleRate, kSampleRate, kSampleRate, AudioProcessing::kMono,
                               AudioProcessing::kMono, AudioProcessing::kMono) == 0;
    ok = ok && apm_->high_pass_filter()->Enable(true) == 0;
    ok = ok && apm_->echo_cancellation()->enable_drift_compensation(false) == 0;
    ok = ok && apm_->echo_cancellation()->set_suppression_level(
                   webrtc::EchoCancellation::kHighSuppression) == 0;
    ok = ok && apm_->echo_cancellation()->Enable(true) == 0;
    ok = ok && apm_->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh) == 0;
    ok = ok && apm_->noise_suppression()->Enable(true) == 0;
    ok = ok && apm_->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital) == 0;
    ok = ok && apm_->gain_control()->Enable(true) == 0;
    // A part-configured processor is not kept.
    if (!ok) apm_.reset();
}

void EchoCanceller::reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    // With no arguments, Initialize() re-initialises with the formats already set.
    if (apm_) apm_->Initialize();
}

void EchoCanceller::farEnd(const std::int16_t* frame) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Without a processor, the far-end frame is dropped.
    if (!apm_) return;
    shapeFrame(*far_);
    std::memcpy(far_->data_, frame, kFrameSamples * sizeof(std::int16_t));
    apm_->ProcessReverseStream(far_.get());
}

void EchoCanceller::nearEnd(std::int16_t* frame, int delayMs) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!apm_) return;
    shapeFrame(*near_);
    std::memcpy(near_->data_, frame, kFrameSamples * sizeof(std::int16_t));
    // Negative estimates become 0 and large ones become 500: 730 ms is passed as 500.
    apm_->set_stream_delay_ms(std::clamp(delayMs, 0, kMaxDelayMs));
    // The frame is written back only on success; on an error, the caller keeps the microphone
    // samples as captured.
    if (apm_->ProcessStream(near_.get()) == 0) {
        std::memcpy(frame, near_->data_, kFrameSamples * sizeof(std::int16_t));
    }
}

}  // namespace talvo
