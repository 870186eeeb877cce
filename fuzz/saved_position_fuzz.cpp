// A saved slider position comes from a small file anyone can edit; whatever it holds, the
// level and the slider position derived from it stay in their ranges.
#include <cstdint>

#include "engine/volume_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int saved = talvo::parseSavedPosition(data, size);
    if (saved < 0) __builtin_trap();
    int level = talvo::startupLevel(saved, talvo::kDefaultMicLevel);
    if (level < 0 || level > talvo::kFullLevel) __builtin_trap();
    int shown = talvo::positionOfLevel(level);
    if (shown < 0 || shown > 100) __builtin_trap();
    return 0;
}
