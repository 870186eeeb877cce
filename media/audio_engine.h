#pragma once

#include <memory>
#include <string>

#include "media/audio_block.h"

namespace talvo {

// The sound devices as the media threads see them: a playout ring drained in real time, and
// a capture queue filled in real time by one of two capture paths.
class AudioEngine {
  public:
    virtual ~AudioEngine() = default;
    // Playback until stopPlayback(): drains `ring` in real time (silence when it is empty).
    virtual bool startPlayback(PlayoutRing& ring, int volume) = 0;
    virtual void stopPlayback() = 0;
    virtual void setPlaybackVolume(int level) = 0;  // 0..0xFFFF
    // Legacy capture: the input device named `deviceName` (exact match, else the default)
    // into `queue`, in 800-byte chunks.
    virtual bool openCapture(const std::string& deviceName, CaptureQueue& queue) = 0;
    virtual void closeCapture() = 0;
    // Echo-cancelling capture during calls: the default input through the echo canceller
    // (its far end is what playback plays), a chunk every 20 ms into `queue`.
    virtual bool startEchoCancelling(CaptureQueue& queue) = 0;
    virtual void stopEchoCancelling() = 0;
    // Ends every thread of the backend.
    virtual void stopAll() = 0;

    // Whether playback runs (startPlayback succeeded and was not stopped since).
    virtual bool playing() const = 0;
    // Whether a capture path delivers sound into its queue now: it opened, has not been
    // stopped, and its microphone has not failed since.
    virtual bool capturing() const = 0;
    // Whether the open capture path's microphone only ever hands over silence: no thread
    // reads it, and the media send thread makes the same silence on its own clock.
    virtual bool capturingSilence() const { return false; }
};

std::unique_ptr<AudioEngine> makePortAudioEngine();
// `captureWav` plays in real time as the microphone (8 kHz mono 16-bit; silence after its
// end), `playbackWav` records what the speaker plays; either may be empty. Returns nullptr,
// with the reason on standard error, when a file cannot be used.
std::unique_ptr<AudioEngine> makeFileAudioEngine(const std::string& captureWav,
                                                 const std::string& playbackWav);
std::unique_ptr<AudioEngine> makeNullAudioEngine();

}  // namespace talvo
