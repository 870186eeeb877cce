/*
 * Implements the file-backed devices and the engines built on them. The microphone plays a shared
 * tape or silence, and the speaker writes to an optional WAV recording. Both pace themselves with
 * a 10 ms FrameClock, waiting once per batch rather than once per frame. ClockedAudioDevices
 * counts time from the first device it opens and pads the recording with silence when a speaker
 * opens late. openFileAudioEngine loads the tape and opens the recording before wrapping both in a
 * DeviceAudioEngine.
 */
#include "media/clocked_audio_devices.h"

#include <algorithm>
#include <cstdio>

#include "media/device_audio_engine.h"

namespace talvo {

void MicrophoneTape::take(std::int16_t* frame) {
    std::lock_guard<std::mutex> guard(mutex_);
    // With 30 samples left, 30 are copied and 50 zeros follow. Past the end, n is 0, so every
    // later frame is silence.
    std::size_t n = std::min(kFrameSamples, samples_.size() - position_);
    std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(position_), n, frame);
    std::fill(frame + n, frame + kFrameSamples, std::int16_t{0});
    position_ += n;
}

bool ClockedMicrophone::readFrames(std::int16_t* frames, std::size_t count) {
    // What the tape holds is known ahead; only the handing over waits for the clock.
    for (std::size_t i = 0; i < count; ++i) {
        std::int16_t* frame = frames + i * kFrameSamples;
        if (tape_) {
            tape_->take(frame);
        } else {
            std::fill(frame, frame + kFrameSamples, std::int16_t{0});
        }
    }
    // One wait covers every frame filled above.
    clock_.waitSteps(count);
    return true;
}

ClockedSpeaker::~ClockedSpeaker() {
    if (recording_ != nullptr) recording_->flush();
}

bool ClockedSpeaker::write(const std::int16_t* frame) {
    if (recording_ != nullptr) recording_->write(frame, kFrameSamples);
    // framesInPeriod_ counts 1, then 2; on 2 it resets and waits two steps.
    if (++framesInPeriod_ < kFramesPerPeriod) return true;
    framesInPeriod_ = 0;
    clock_.waitSteps(kFramesPerPeriod);
    return true;
}

std::size_t ClockedAudioDevices::samplesSinceStart() {
    std::lock_guard<std::mutex> guard(mutex_);
    auto now = FrameClock::Clock::now();
    // The first caller sets the start, so that call counts 0 samples.
    if (!start_) start_ = now;
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - *start_);
    // Multiplying before dividing keeps precision: at 8000 samples a second, 1 500 000
    // microseconds gives 12 000 samples.
    return static_cast<std::size_t>(elapsed.count()) * kWavSampleRate / 1000000;
}

std::unique_ptr<MicrophoneInput> ClockedAudioDevices::openMicrophone(const std::string&) {
    // Called only to start the count if this is the first device opened; the result is not needed.
    samplesSinceStart();
    return std::make_unique<ClockedMicrophone>(tape_);
}

std::unique_ptr<SpeakerOutput> ClockedAudioDevices::openSpeaker() {
    std::size_t due = samplesSinceStart();
    // With 4000 samples written and 12 000 due, 8000 silent samples are added. A recording already
    // at or past the due count gets nothing.
    if (recording_ && due > recording_->samplesWritten())
        recording_->writeSilence(due - recording_->samplesWritten());
    return std::make_unique<ClockedSpeaker>(recording_.get());
}

std::unique_ptr<AudioEngine> openFileAudioEngine(const std::string& captureWav,
                                                 const std::string& playbackWav,
                                                 std::string& error) {
    std::shared_ptr<MicrophoneTape> tape;
    if (!captureWav.empty()) {
        std::vector<std::int16_t> samples;
        // On a failed read or open, error holds the reason and nullptr is returned before any
        // engine exists.
        if (!readWavFile(captureWav, samples, error)) return nullptr;
        tape = std::make_shared<MicrophoneTape>(std::move(samples));
    }
    std::unique_ptr<WavWriter> recording;
    if (!playbackWav.empty()) {
        recording = std::make_unique<WavWriter>();
        if (!recording->open(playbackWav, error)) return nullptr;
    }
    return std::make_unique<DeviceAudioEngine>(
        std::make_unique<ClockedAudioDevices>(std::move(tape), std::move(recording)));
}

std::unique_ptr<AudioEngine> makeFileAudioEngine(const std::string& captureWav,
                                                 const std::string& playbackWav) {
    std::string error;
    std::unique_ptr<AudioEngine> engine = openFileAudioEngine(captureWav, playbackWav, error);
    if (!engine) std::fprintf(stderr, "talvo-phone: %s\n", error.c_str());
    return engine;
}

// With no tape and no recording, the microphone is silent and the speaker drops what it gets, each
// kept in real time.
std::unique_ptr<AudioEngine> makeNullAudioEngine() {
    return std::make_unique<DeviceAudioEngine>(
        std::make_unique<ClockedAudioDevices>(nullptr, nullptr));
}

}  // namespace talvo
