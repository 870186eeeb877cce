#pragma once

namespace talvo {

enum class VolumeLine { Speaker, Microphone };

// Where the volume sliders' levels go: the system's speaker and microphone lines, and the
// volume of the phone's own playback. Levels run from 0 to 0xFFFF. The audio layer provides
// the working one; this one sets nothing, for builds and tests without sound.
class VolumeSink {
  public:
    virtual ~VolumeSink() = default;

    virtual void setLineVolume(VolumeLine line, int level) {
        (void)line;
        (void)level;
    }
    // The phone's playback volume, one value for both channels, applied at once.
    virtual void setPlaybackVolume(int level) { (void)level; }
};

}  // namespace talvo
