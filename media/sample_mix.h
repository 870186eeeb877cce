#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace talvo {

// Two sounds played as one: the sum of their samples, held to the 16-bit range, so that where
// two loud voices meet the peaks are clipped instead of wrapping round into a loud crack.
inline std::int16_t mixSample(std::int16_t a, std::int16_t b) {
    return static_cast<std::int16_t>(std::clamp(int{a} + int{b}, -32768, 32767));
}

// `into[i]` += `add[i]` for `count` samples, each sum held to the 16-bit range.
inline void mixSamples(std::int16_t* into, const std::int16_t* add, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) into[i] = mixSample(into[i], add[i]);
}

}  // namespace talvo
