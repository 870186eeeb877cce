#pragma once

#include <string>
#include <vector>

namespace talvo {

// The capture and playback devices offered in the audio settings, by name, in the system's
// order. The audio layer provides the working one; this one offers the system's default
// device alone, so a choice can be made and saved before that layer exists.
class AudioDeviceCatalogue {
  public:
    virtual ~AudioDeviceCatalogue() = default;

    virtual std::vector<std::string> captureDevices() const { return {"default"}; }
    virtual std::vector<std::string> playbackDevices() const { return {"default"}; }
};

}  // namespace talvo
