#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/audio_engine.h"
#include "media/audio_io.h"
#include "media/frame_clock.h"
#include "media/wav_file.h"

// Devices without a sound card, kept in real time by the monotonic clock: a microphone that
// plays a recording (or silence) and a speaker that records what it is given (or drops it).
namespace talvo {

// What a file microphone hears, shared by the capture paths: a recording played once, then
// silence. It moves on only while some capture path listens.
class MicrophoneTape {
  public:
    explicit MicrophoneTape(std::vector<std::int16_t> samples) : samples_(std::move(samples)) {}

    // The next 80 samples.
    void take(std::int16_t* frame);

  private:
    std::mutex mutex_;
    std::vector<std::int16_t> samples_;  // fixed after construction
    std::size_t position_ = 0;           // under mutex_
};

class ClockedMicrophone final : public MicrophoneInput {
  public:
    // Without a tape, silence.
    explicit ClockedMicrophone(std::shared_ptr<MicrophoneTape> tape) : tape_(std::move(tape)) {}

    bool read(std::int16_t* frame) override { return readFrames(frame, 1); }
    bool readFrames(std::int16_t* frames, std::size_t count) override;
    bool hearsTheRoom() const override { return false; }
    bool silent() const override { return !tape_; }

  private:
    std::shared_ptr<MicrophoneTape> tape_;
    FrameClock clock_{std::chrono::milliseconds(10)};
};

// Takes 20 ms at a time, as a sound card with a 20-ms period does: the first frame of a pair is
// taken at once and the second waits until both have played, so the playing thread wakes 50
// times a second, not 100.
class ClockedSpeaker final : public SpeakerOutput {
  public:
    // Without a recording, what is played is dropped. The recording's header is brought up
    // to date when the speaker closes.
    explicit ClockedSpeaker(WavWriter* recording) : recording_(recording) {}
    ~ClockedSpeaker() override;

    bool write(const std::int16_t* frame) override;

  private:
    static constexpr std::size_t kFramesPerPeriod = 2;

    WavWriter* recording_;
    FrameClock clock_{std::chrono::milliseconds(10)};
    std::size_t framesInPeriod_ = 0;
};

// One speaker at a time (the engine joins the previous playback before opening another). The
// recording keeps the time of the first device opened: a speaker opened later, or again, first
// records the silence of the time no speaker played, so a sound's place in the recording is
// its place in time, as the microphone's tape counts it.
class ClockedAudioDevices final : public AudioDevices {
  public:
    ClockedAudioDevices(std::shared_ptr<MicrophoneTape> tape, std::unique_ptr<WavWriter> recording)
        : tape_(std::move(tape)), recording_(std::move(recording)) {}

    std::unique_ptr<MicrophoneInput> openMicrophone(const std::string& name) override;
    std::unique_ptr<SpeakerOutput> openSpeaker() override;

  private:
    // Samples since the first device opened (which starts the count).
    std::size_t samplesSinceStart();

    std::shared_ptr<MicrophoneTape> tape_;
    std::unique_ptr<WavWriter> recording_;
    std::mutex mutex_;
    std::optional<FrameClock::Clock::time_point> start_;  // under mutex_
};

// The file engine, or nullptr with the reason in `error` when a file cannot be used.
std::unique_ptr<AudioEngine> openFileAudioEngine(const std::string& captureWav,
                                                 const std::string& playbackWav,
                                                 std::string& error);

}  // namespace talvo
