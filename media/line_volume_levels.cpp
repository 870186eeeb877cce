/*
 * Clamps a level to 0–0xFFFF, then scales it to a volume fraction or a mixer control's range.
 */
#include "media/line_volume.h"

#include <algorithm>

namespace talvo {
namespace {

constexpr int kFull = 0xFFFF;

int held(int level) {
    return std::clamp(level, 0, kFull);
}

}  // namespace

double speakerFraction(int level) {
    // 32767 gives 3276700/65535 = 49, plus 1 makes 0.5; full level gives 1.01, capped at 1.0.
    return std::min(1.0, (held(level) * 100 / kFull + 1) / 100.0);
}

double microphoneFraction(int level) {
    return held(level) / static_cast<double>(kFull);
}

long mixerValue(int level, long minimum, long maximum) {
    return minimum + (maximum - minimum) * held(level) / kFull;
}

}  // namespace talvo
