#include "media/portaudio_session.h"

#include <portaudio.h>

#include "media/device_selection.h"
#include "media/quiet_sound_libraries.h"

namespace talvo {

std::mutex& portAudioLock() {
    static std::mutex lock;
    return lock;
}

PortAudioSession::PortAudioSession() {
    std::lock_guard<std::mutex> guard(portAudioLock());
    quietenSoundLibraries();
    ok_ = Pa_Initialize() == paNoError;
}

PortAudioSession::~PortAudioSession() {
    std::lock_guard<std::mutex> guard(portAudioLock());
    if (ok_) Pa_Terminate();
}

std::vector<PortAudioDevice> listPortAudioDevices(bool inputs) {
    std::vector<PortAudioDevice> devices;
    std::lock_guard<std::mutex> guard(portAudioLock());
    int count = Pa_GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info == nullptr || info->name == nullptr) continue;
        int channels = inputs ? info->maxInputChannels : info->maxOutputChannels;
        if (channels > 0) devices.push_back({i, listedDeviceName(info->name)});
    }
    return devices;
}

}  // namespace talvo
