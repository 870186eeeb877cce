#pragma once

#include <memory>
#include <string>

#include "media/audio_io.h"
#include "media/portaudio_session.h"

namespace talvo {

// The system's sound devices through PortAudio's blocking streams, 8 kHz mono 16-bit, read and
// written 10 ms at a time.
class PortAudioDevices final : public AudioDevices {
  public:
    std::unique_ptr<MicrophoneInput> openMicrophone(const std::string& name) override;
    std::unique_ptr<SpeakerOutput> openSpeaker() override;

  private:
    PortAudioSession session_;
};

}  // namespace talvo
