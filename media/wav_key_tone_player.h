#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/audio_io.h"
#include "media/key_tone_player.h"
#include "media/sound_resources.h"

namespace talvo {

// Plays the window's sounds (key tones, dialling, hang-up) from their WAV files on a thread of
// its own: play() only leaves word and returns at once, a new sound cuts the one playing, and
// a number without a sound, or a system without an output, plays nothing. The output is
// opened for the first sound and let go after a second of quiet.
class WavKeyTonePlayer : public KeyTonePlayer {
  public:
    static constexpr std::chrono::milliseconds kIdleRelease{1000};

    // Sounds from `soundsDirectory` (see findSoundsDirectory), on the default output.
    explicit WavKeyTonePlayer(const std::string& soundsDirectory);
    // Sounds played on `devices`' speaker.
    WavKeyTonePlayer(const std::string& soundsDirectory, std::unique_ptr<AudioDevices> devices);
    ~WavKeyTonePlayer() override;
    WavKeyTonePlayer(const WavKeyTonePlayer&) = delete;
    WavKeyTonePlayer& operator=(const WavKeyTonePlayer&) = delete;

    void play(int sound) override;

    // Whether `sound` has samples to play.
    bool has(int sound) const;

  private:
    static constexpr int kNone = 0;
    static constexpr std::size_t kSounds = kLastToneSound - kFirstToneSound + 1;

    void run();
    int waitForRequest(std::unique_ptr<SpeakerOutput>& output);
    void playTone(const std::vector<std::int16_t>& tone, std::unique_ptr<SpeakerOutput>& output);
    bool cutShort() const { return requested_ != kNone || stopping_; }

    std::array<std::vector<std::int16_t>, kSounds> tones_;  // fixed after construction
    std::unique_ptr<AudioDevices> devices_;                 // used by the worker alone
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<int> requested_{kNone};
    std::atomic<bool> stopping_{false};
    std::thread worker_;
};

}  // namespace talvo
