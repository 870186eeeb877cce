#include "media/portaudio_device_catalogue.h"

#include "media/portaudio_session.h"

namespace talvo {
namespace {

std::vector<std::string> deviceNames(bool inputs) {
    std::vector<std::string> names;
    PortAudioSession session;
    if (session.ok()) {
        for (const PortAudioDevice& d : listPortAudioDevices(inputs)) names.push_back(d.name);
    }
    if (names.empty()) names.emplace_back("default");
    return names;
}

}  // namespace

std::vector<std::string> PortAudioDeviceCatalogue::captureDevices() const {
    return deviceNames(true);
}

std::vector<std::string> PortAudioDeviceCatalogue::playbackDevices() const {
    return deviceNames(false);
}

}  // namespace talvo
