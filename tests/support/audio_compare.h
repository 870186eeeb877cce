#pragma once

#include <cstdint>
#include <vector>

namespace talvo::test {

// A speech-like test signal at 8 kHz: a glottal pulse train with a wandering pitch through
// three formant resonators, in syllables of about 200 ms with short pauses.
std::vector<std::int16_t> speechLikeSignal(double seconds);

// `samples` after one pass through the G.729 encoder and decoder.
std::vector<std::int16_t> throughCodec(const std::vector<std::int16_t>& samples);

// The best normalised correlation of `reference` (its first `window` samples after `start`)
// within `received`, over every alignment: 1 for a scaled copy, about 0 for unrelated sound.
double bestAlignedCorrelation(const std::vector<std::int16_t>& reference,
                              const std::vector<std::int16_t>& received, std::size_t start,
                              std::size_t window);

}  // namespace talvo::test
