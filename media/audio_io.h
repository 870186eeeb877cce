#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "media/g729_codec.h"

// The sound devices behind an audio engine, reduced to what the engine's threads need: a
// microphone that hands over 10 ms at a time and a speaker that takes 10 ms at a time, each
// blocking for as long as the device's clock says. Every frame is kFrameSamples (80) samples of
// 8 kHz mono.
namespace talvo {

class MicrophoneInput {
  public:
    virtual ~MicrophoneInput() = default;
    // Waits for the next 10 ms of sound; false when the device has failed for good.
    virtual bool read(std::int16_t* frame) = 0;
    // The next `count` frames one after another, returned when the last is heard: one wait
    // instead of `count`.
    virtual bool readFrames(std::int16_t* frames, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            if (!read(frames + i * kFrameSamples)) return false;
        return true;
    }
    // How long ago the newest sample of a frame was heard when read() returns it.
    virtual int latencyMs() const { return 0; }
    // Whether it hears the room, and so the speaker's echo: a recording or silence does not.
    virtual bool hearsTheRoom() const { return true; }
    // Whether it only ever hands over silence (no device and no recording behind it).
    virtual bool silent() const { return false; }
};

class SpeakerOutput {
  public:
    virtual ~SpeakerOutput() = default;
    // Plays the next 10 ms, waiting while the device is full; false when it has failed for good.
    virtual bool write(const std::int16_t* frame) = 0;
    // How long after write() the frame is heard.
    virtual int latencyMs() const { return 0; }
};

class AudioDevices {
  public:
    virtual ~AudioDevices() = default;
    // The input named `name` (exact match), else the default input; nullptr when there is none.
    virtual std::unique_ptr<MicrophoneInput> openMicrophone(const std::string& name) = 0;
    // The default output; nullptr when there is none.
    virtual std::unique_ptr<SpeakerOutput> openSpeaker() = 0;
};

}  // namespace talvo
