#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace talvo {

// Device names are offered and saved at most this long.
inline constexpr std::size_t kDeviceNameBytes = 150;

// `name` as the device lists show it: cut to kDeviceNameBytes, never inside a UTF-8 character.
std::string listedDeviceName(const std::string& name);

// The position of the first of `names` equal to `wanted` (exact, case-sensitive), or -1 when
// none is, and the default device is to be used.
std::optional<std::size_t> chooseDevice(const std::vector<std::string>& names,
                                        const std::string& wanted);

// The mixer that goes with the chosen capture device: the last of `mixerNames` that contains
// `inputDeviceName` or is contained in it, 0 when none does. (An empty name matches every
// mixer, so the last is chosen.)
std::size_t findMixerForDevice(const std::string& inputDeviceName,
                               const std::vector<std::string>& mixerNames);

}  // namespace talvo
