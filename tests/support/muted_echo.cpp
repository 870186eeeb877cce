/*
 * Classifies each second of an echo-call recording against the reference, both at 8000 samples per
 * second. findMute fixes one global offset from the second that bestAlignment matches most
 * strongly. It then scores every second at that offset within ±kSlack samples by normalized
 * correlation, falling back to loudness to tell silence from a partial second. heardSilentHeard
 * only reads the resulting letter string.
 */
#include "tests/support/muted_echo.h"

#include <algorithm>
#include <cmath>

#include "tests/support/audio_compare.h"

namespace talvo::test {
namespace {

constexpr std::size_t kSecond = 8000;
constexpr long kSlack = 160;           // two frames either way: the playout may shift a little
constexpr double kHeard = 0.6;         // correlation of a second that came back
constexpr double kSilentLevel = 60.0;  // root mean square of a second that is all but silence

// Correlation normalized by both energies, without removing the mean: 1 for the same waveform at
// any gain, and 0 when either side is all zeros, which also avoids a division by zero.
double correlationAt(const std::int16_t* a, const std::int16_t* b, std::size_t n) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// Root mean square of n samples. n must be nonzero; here it is always kSecond.
double level(const std::int16_t* a, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += double(a[i]) * a[i];
    return std::sqrt(sum / double(n));
}

}  // namespace

// With silent = 2, "hhsssh" finds 'h' at 0, the run "ss" at 2 and 'h' again at 5, so the result is
// true. "sshh" has no silent run after its first 'h', so the result is false.
bool MutedEcho::heardSilentHeard(std::size_t silent) const {
    std::size_t firstHeard = seconds.find('h');
    if (firstHeard == std::string::npos) return false;
    std::size_t run = seconds.find(std::string(silent, 's'), firstHeard);
    if (run == std::string::npos) return false;
    return seconds.find('h', run + silent) != std::string::npos;
}

MutedEcho findMute(const std::vector<std::int16_t>& reference,
                   const std::vector<std::int16_t>& recording) {
    MutedEcho out;
    std::size_t count = reference.size() / kSecond;
    // The one alignment: that of the best-matching second.
    Alignment best;
    long offset = 0;
    // The first and last seconds are never candidates. With fewer than three seconds, best keeps
    // its default value and offset stays 0.
    for (std::size_t s = 1; s + 1 < count; ++s) {
        Alignment at = bestAlignment(reference, recording, s * kSecond, kSecond);
        if (at.correlation <= best.correlation) continue;
        best = at;
        // Offset is the recording position minus the reference position. For example, second 3
        // found at sample 24400 gives 24400 − 24000 = 400.
        offset = static_cast<long>(at.offset) - static_cast<long>(s * kSecond);
    }
    for (std::size_t s = 0; s < count; ++s) {
        long start = static_cast<long>(s * kSecond) + offset;
        // A weak overall match, or a window that would run past either end of the recording once
        // the slack is added, marks the second as '-'.
        if (best.correlation < kHeard || start - kSlack < 0 ||
            start + kSlack + static_cast<long>(kSecond) > static_cast<long>(recording.size())) {
            out.seconds += '-';
            continue;
        }
        const std::int16_t* ref = reference.data() + s * kSecond;
        double heard = 0;
        for (long lag = -kSlack; lag <= kSlack; ++lag)
            heard = std::max(heard, correlationAt(ref, recording.data() + start + lag, kSecond));
        double loudness = level(recording.data() + start, kSecond);
        // The second is heard if any lag from −160 to 160 reaches 0.6. Otherwise an RMS below 60
        // makes it 's', and anything louder is '?'.
        out.seconds += heard >= kHeard ? 'h' : loudness < kSilentLevel ? 's' : '?';
    }
    return out;
}

}  // namespace talvo::test
