#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// The system's speaker and microphone levels, set through one sound system's mixer. Levels
// run from 0 to 0xFFFF; anything outside is held to that range.
namespace talvo {

class LineVolumeControl {
  public:
    virtual ~LineVolumeControl() = default;
    // Each returns false when this sound system is not there at all, so that another may be
    // tried; true once it was reached, whether or not it took the level (failures are silent).
    virtual bool setSpeaker(int level) = 0;
    // `inputDeviceName` is the chosen capture device; the mixer that matches it is used.
    virtual bool setMicrophone(int level, const std::string& inputDeviceName) = 0;
};

// The sound server's default sink and source. `server` empty: the usual server; none is ever
// started. Every call connects afresh and gives up after `timeout`.
std::unique_ptr<LineVolumeControl> makePulseLineVolume(std::string server,
                                                       std::chrono::milliseconds timeout);

struct SoundCard {
    int number = 0;    // ALSA card number
    std::string name;  // as capture device names contain it ("HDA Intel PCH")
};
std::vector<SoundCard> listSoundCards();

// The ALSA mixers of the sound cards `cards` lists: the default mixer's "Master" for the
// speaker, the matching card's "Capture" (or microphone) control for the microphone.
std::unique_ptr<LineVolumeControl> makeAlsaLineVolume(
    std::vector<SoundCard> (*cards)() = listSoundCards);

// A level as a fraction of full volume. The speaker's follows the slider's percentage with
// its rounding made good (a slider at 50 gives 0.5, at 0 gives 0.01); the microphone's is
// plainly proportional.
double speakerFraction(int level);
double microphoneFraction(int level);
// A level within a mixer control's range.
long mixerValue(int level, long minimum, long maximum);

}  // namespace talvo
