#pragma once

#include <cstddef>
#include <cstdint>

namespace talvo {

// Microphone gain in percent of the captured level (100 leaves speech as it is). Applied in
// place before encoding. The result never reaches -32768, so even 100 % turns that one value
// into -32767.
void applyMicGain(std::int16_t* samples, std::size_t count, int micGainPercent);

// One sample scaled by `factor` (the gain percent / 100 in single precision): clamped to
// -32767..32767, otherwise rounded to the nearest integer with halves away from zero.
std::int16_t scaleSample(std::int16_t sample, float factor);

}  // namespace talvo
