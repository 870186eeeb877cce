#pragma once

#include <string>
#include <vector>

#include "media/audio_device_catalogue.h"

namespace talvo {

// The capture and playback devices PortAudio finds, by name in its order; the one name
// "default" when it finds none, so there is always something to choose.
class PortAudioDeviceCatalogue : public AudioDeviceCatalogue {
  public:
    std::vector<std::string> captureDevices() const override;
    std::vector<std::string> playbackDevices() const override;
};

}  // namespace talvo
