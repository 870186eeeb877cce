/*
 * Sends the volume sliders' levels to the first system mixer that takes them; the default list
 * tries the sound server's control first and then ALSA. Each setLineVolume call holds the mutex
 * for the whole attempt, asks the callback for the current capture device when the microphone is
 * set, and stops at the first mixer that reports success. If none succeeds, the level is dropped
 * with no error.
 */
#include "media/system_volume_sink.h"

namespace talvo {
namespace {

// Long enough for a busy server on a loaded machine, short enough not to freeze a slider.
constexpr std::chrono::milliseconds kServerTimeout{500};

std::vector<std::unique_ptr<LineVolumeControl>> systemMixers() {
    std::vector<std::unique_ptr<LineVolumeControl>> mixers;
    mixers.push_back(makePulseLineVolume("", kServerTimeout));
    mixers.push_back(makeAlsaLineVolume());
    return mixers;
}

}  // namespace

SystemVolumeSink::SystemVolumeSink(std::function<std::string()> inputDeviceName)
    : SystemVolumeSink(std::move(inputDeviceName), systemMixers()) {}

SystemVolumeSink::SystemVolumeSink(std::function<std::string()> inputDeviceName,
                                   std::vector<std::unique_ptr<LineVolumeControl>> mixers)
    : inputDeviceName_(std::move(inputDeviceName)), mixers_(std::move(mixers)) {}

void SystemVolumeSink::setLineVolume(VolumeLine line, int level) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::string inputName;
    // Only microphone levels ask for a device name, and only when a callback was given; speaker
    // levels never call it.
    if (line == VolumeLine::Microphone && inputDeviceName_) inputName = inputDeviceName_();
    for (const auto& mixer : mixers_) {
        bool reached = line == VolumeLine::Speaker ? mixer->setSpeaker(level)
                                                   : mixer->setMicrophone(level, inputName);
        // Later mixers are tried only after every earlier one has failed.
        if (reached) return;
    }
}

}  // namespace talvo
