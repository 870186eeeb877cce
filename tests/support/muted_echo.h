#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the recording of an echo call says about a mute in its middle. The recording is
// aligned with the reference (the source speech through the codec) once, on the second that
// matches best, and every second of the reference is judged at that alignment (give or take
// two frames): heard ('h', its correlation there reaches 0.6), silent ('s', the recording there
// is all but silence), neither ('?', a second the mute cut in two), or outside the recording
// ('-'). A mute shows as "h...sss...h": speech, then silence where speech would have come
// back, then speech again on the same timeline.
namespace talvo::test {

struct MutedEcho {
    std::string seconds;  // one letter per second of the reference
    // Some heard seconds, later at least `silent` silent ones in a row, later heard ones again.
    bool heardSilentHeard(std::size_t silent = 2) const;
};

MutedEcho findMute(const std::vector<std::int16_t>& reference,
                   const std::vector<std::int16_t>& recording);

}  // namespace talvo::test
