/*
 * Turns system device names into their listed form and finds positions in the device and mixer
 * lists by name.
 */
#include "media/device_selection.h"

namespace talvo {

std::string listedDeviceName(const std::string& name) {
    if (name.size() <= kDeviceNameBytes) return name;
    // name[150] exists because the name is longer; stepping back stops at a lead or ASCII byte, so
    // a two-byte character at 149..150 leaves 149 bytes.
    std::size_t end = kDeviceNameBytes;
    // Step back over continuation bytes to the start of the character that would be cut.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

std::optional<std::size_t> chooseDevice(const std::vector<std::string>& names,
                                        const std::string& wanted) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == wanted) return i;
    }
    return std::nullopt;
}

std::size_t findMixerForDevice(const std::string& inputDeviceName,
                               const std::vector<std::string>& mixerNames) {
    std::size_t found = 0;
    for (std::size_t i = 0; i < mixerNames.size(); ++i) {
        const std::string& mixer = mixerNames[i];
        if (inputDeviceName.find(mixer) != std::string::npos ||
            mixer.find(inputDeviceName) != std::string::npos) {
            // Each later match overwrites this one, so the last match wins.
            found = i;
        }
    }
    return found;
}

}  // namespace talvo
