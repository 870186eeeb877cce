/*
 * Plays short WAV sounds on a worker thread of its own. The constructor loads each tone, leaving
 * it empty when the file fails so has() rejects it, and then starts the worker. play() stores the
 * request in an atomic and signals the condition variable. The worker waits for a request, opens
 * the speaker lazily and writes the tone frame by frame, stopping early on a newer request or on
 * shutdown. After kIdleRelease with no requests it lets the output go. The destructor sets
 * stopping_ under the mutex and joins the worker.
 */
#include "media/wav_key_tone_player.h"

#include <algorithm>

#include "media/portaudio_devices.h"
#include "media/wav_file.h"

namespace talvo {

WavKeyTonePlayer::WavKeyTonePlayer(const std::string& soundsDirectory)
    : WavKeyTonePlayer(soundsDirectory, std::make_unique<PortAudioDevices>()) {}

WavKeyTonePlayer::WavKeyTonePlayer(const std::string& soundsDirectory,
                                   std::unique_ptr<AudioDevices> devices)
    : devices_(std::move(devices)) {
    for (std::size_t i = 0; i < kSounds; ++i) {
        // The directory string is prepended as it is, so it must already end with its separator.
        std::string name = soundFileName(kFirstToneSound + static_cast<int>(i));
        std::string ignored;
        if (soundsDirectory.empty() || !readWavFile(soundsDirectory + name, tones_[i], ignored)) {
            tones_[i].clear();
        }
    }
    // The worker starts only after every tone is loaded, which is why it can read tones_ without
    // locking.
    worker_ = std::thread([this] { run(); });
}

WavKeyTonePlayer::~WavKeyTonePlayer() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Setting the flag under the mutex keeps the worker from missing the wake between checking
        // its condition and going to sleep.
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

bool WavKeyTonePlayer::has(int sound) const {
    return sound >= kFirstToneSound && sound <= kLastToneSound &&
           !tones_[static_cast<std::size_t>(sound - kFirstToneSound)].empty();
}

void WavKeyTonePlayer::play(int sound) {
    if (!has(sound)) return;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A newer request replaces one not yet taken; only the latest sound is played.
        requested_ = sound;
    }
    wake_.notify_one();
}

void WavKeyTonePlayer::run() {
    std::unique_ptr<SpeakerOutput> output;
    for (;;) {
        int sound = waitForRequest(output);
        if (sound == kNone) break;
        // If the speaker cannot be opened, this request is dropped and the next one tries again.
        if (!output) output = devices_->openSpeaker();
        if (output) playTone(tones_[static_cast<std::size_t>(sound - kFirstToneSound)], output);
    }
}

// The next sound asked for, or kNone when stopping. Lets the output go while nothing is asked.
int WavKeyTonePlayer::waitForRequest(std::unique_ptr<SpeakerOutput>& output) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto asked = [this] { return requested_ != kNone || stopping_; };
    // On a timeout the output is released outside the lock, so play() is not held up while the
    // device closes; then the wait continues with no limit.
    if (!wake_.wait_for(lock, kIdleRelease, asked)) {
        lock.unlock();
        output.reset();
        lock.lock();
        wake_.wait(lock, asked);
    }
    if (stopping_) return kNone;
    // Taking and clearing the request together means cutShort sees only requests made after this
    // one.
    return requested_.exchange(kNone);
}

void WavKeyTonePlayer::playTone(const std::vector<std::int16_t>& tone,
                                std::unique_ptr<SpeakerOutput>& output) {
    std::array<std::int16_t, kFrameSamples> frame;
    for (std::size_t at = 0; at < tone.size() && !cutShort(); at += kFrameSamples) {
        std::size_t n = std::min(kFrameSamples, tone.size() - at);
        // The last partial frame is padded with silence.
        frame.fill(0);
        std::copy_n(tone.begin() + static_cast<std::ptrdiff_t>(at), n, frame.begin());
        if (!output->write(frame.data())) {
            // After a failed write the output is dropped, so the next sound reopens it.
            output.reset();
            return;
        }
    }
}

}  // namespace talvo
