#pragma once

namespace talvo {

enum class VolumeLine { Speaker, Microphone };

// Where the volume sliders' levels go outside the phone: the system's speaker and microphone
// lines. Levels run from 0 to 0xFFFF. The audio layer provides the working one; this one sets
// nothing, for builds and tests without sound. (The phone's own playback volume and microphone
// gain go through the engine to its media path.)
class VolumeSink {
  public:
    virtual ~VolumeSink() = default;

    virtual void setLineVolume(VolumeLine line, int level) {
        (void)line;
        (void)level;
    }
};

}  // namespace talvo
