#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace talvo::test {

// A speech-like test signal at 8 kHz: a glottal pulse train with a wandering pitch through
// three formant resonators, in syllables of about 200 ms with short pauses.
std::vector<std::int16_t> speechLikeSignal(double seconds);

// `samples` after one pass through the G.729 encoder and decoder.
std::vector<std::int16_t> throughCodec(const std::vector<std::int16_t>& samples);

// Where a window of a reference is best found in a recording: the normalised correlation
// there, the recording's sample index, and the recording's level there relative to the
// reference window's (root mean square over root mean square).
struct Alignment {
    double correlation = 0;
    std::size_t offset = 0;
    double level = 0;
};
Alignment bestAlignment(const std::vector<std::int16_t>& reference,
                        const std::vector<std::int16_t>& received, std::size_t start,
                        std::size_t window);

// The best normalised correlation of `reference` (its first `window` samples after `start`)
// within `received`, over every alignment: 1 for a scaled copy, about 0 for unrelated sound.
double bestAlignedCorrelation(const std::vector<std::int16_t>& reference,
                              const std::vector<std::int16_t>& received, std::size_t start,
                              std::size_t window);

}  // namespace talvo::test
