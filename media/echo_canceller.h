#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace webrtc {
class AudioProcessing;
class AudioFrame;
}  // namespace webrtc

namespace talvo {

// Voice processing for the echo-cancelling capture: acoustic echo cancellation, noise
// suppression and automatic gain control on 8 kHz mono speech in 10-ms frames.
//
//   playback thread: farEnd(what the speaker plays) --+
//                                                     v
//   capture thread:  nearEnd(microphone) --> echo removed, noise suppressed, level evened
//
// The two sides run on different threads; one lock keeps them apart (a frame takes a few tens
// of microseconds). Nothing is allocated per frame.
class EchoCanceller {
  public:
    static constexpr int kSampleRate = 8000;
    static constexpr std::size_t kFrameSamples = 80;

    EchoCanceller();
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    // False when the processor could not be set up; both sides then pass audio unchanged.
    bool ready() const { return apm_ != nullptr; }

    // Forgets everything learnt, for a new call.
    void reset();

    // 80 samples just taken for the speaker.
    void farEnd(const std::int16_t* frame);

    // 80 microphone samples, processed in place. `delayMs` is how much later the microphone
    // hears a far-end frame than farEnd() was given it (the playback plus the capture
    // latency); an estimate on the low side does far less harm than one on the high side.
    void nearEnd(std::int16_t* frame, int delayMs);

  private:
    void configure();

    std::mutex mutex_;
    std::unique_ptr<webrtc::AudioProcessing> apm_;
    std::unique_ptr<webrtc::AudioFrame> far_;   // under mutex_
    std::unique_ptr<webrtc::AudioFrame> near_;  // under mutex_
};

}  // namespace talvo
