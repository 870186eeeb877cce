#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "media/audio_engine.h"
#include "media/audio_io.h"
#include "media/echo_canceller.h"

namespace talvo {

// An audio engine over any set of devices: one thread per running direction, each paced by
// its device.
//
//   playout ring -> playback thread: volume -> echo canceller's far end -> speaker
//   microphone   -> legacy capture thread ----------------------> 800-byte chunks -> queue
//   default mic  -> echo-cancelling thread: echo canceller -----> 320-byte chunks -> queue
//
// The canceller runs only for a microphone that hears the room; a recording or silence as the
// microphone passes it by. Each capture thread reads a chunk's frames in one go. A silent
// microphone (no device and no recording) gets no echo-cancelling thread at all: the path is
// open, and the media send thread makes its 20-ms chunks of silence on its own clock.
//
// A device that fails while running: the speaker is replaced by a silent one so the ring keeps
// draining in real time; a failed microphone ends its capture path, and capturing() says so
// (the media send thread then runs on its own clock).
class DeviceAudioEngine final : public AudioEngine {
  public:
    static constexpr std::size_t kLegacyChunkSamples = 400;  // 50 ms
    static constexpr std::size_t kEchoChunkSamples = 160;    // 20 ms

    explicit DeviceAudioEngine(std::unique_ptr<AudioDevices> devices);
    ~DeviceAudioEngine() override;
    DeviceAudioEngine(const DeviceAudioEngine&) = delete;
    DeviceAudioEngine& operator=(const DeviceAudioEngine&) = delete;

    bool startPlayback(PlayoutRing& ring, int volume) override;
    void stopPlayback() override;
    void setPlaybackVolume(int level) override;
    bool openCapture(const std::string& deviceName, CaptureQueue& queue) override;
    void closeCapture() override;
    bool startEchoCancelling(CaptureQueue& queue) override;
    void stopEchoCancelling() override;
    void stopAll() override;
    bool playing() const override { return playback_.live; }
    bool capturing() const override { return legacy_.live || echoCapture_.live; }
    bool capturingSilence() const override { return silentEchoCapture_; }

  private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> run{false};
        // Set before the thread starts; cleared when its loop ends (stopped, or the device
        // failed for good).
        std::atomic<bool> live{false};
        void stop();
    };

    void playbackLoop(std::unique_ptr<SpeakerOutput> speaker, PlayoutRing& ring);
    // Ends the echo-cancelling path, with or without its thread (under control_).
    void stopEchoCapture();
    void captureLoop(std::unique_ptr<MicrophoneInput> mic, CaptureQueue& queue,
                     std::size_t chunkSamples, bool cancelEcho, Worker& worker);

    std::unique_ptr<AudioDevices> devices_;
    std::unique_ptr<EchoCanceller> echo_;  // from the first call with a microphone in a room
    std::atomic<int> volume_{0xFFFF};
    std::atomic<bool> feedFarEnd_{false};
    std::atomic<int> speakerLatencyMs_{0};
    std::mutex control_;    // one control call at a time
    std::mutex producers_;  // the capture paths push one at a time
    Worker playback_;
    Worker legacy_;
    Worker echoCapture_;
    std::atomic<bool> silentEchoCapture_{false};  // echoCapture_ is open without a thread
};

}  // namespace talvo
