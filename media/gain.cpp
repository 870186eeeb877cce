#include "media/gain.h"

namespace talvo {

std::int16_t scaleSample(std::int16_t sample, float factor) {
    float v = static_cast<float>(sample) * factor;
    if (v >= 32767.0f) return 32767;
    if (v < -32767.0f) return -32767;
    // In double precision adding one half is exact for every float in range, so truncation
    // rounds halves away from zero without the cost of a library call.
    double wide = static_cast<double>(v);
    return static_cast<std::int16_t>(wide >= 0.0 ? wide + 0.5 : wide - 0.5);
}

void applyMicGain(std::int16_t* samples, std::size_t count, int micGainPercent) {
    float factor = static_cast<float>(micGainPercent) / 100.0f;
    for (std::size_t i = 0; i < count; ++i) samples[i] = scaleSample(samples[i], factor);
}

}  // namespace talvo
