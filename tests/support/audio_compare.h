#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace talvo::test {

// Who speaks in a speech-like test signal: the pitch it wanders about, its three formants and
// the rhythm of its syllables. Different voices hardly correlate, so each can be found in a mix.
struct Voice {
    double pitch = 120;                      // Hz, give or take 25
    double formants[3] = {700, 1220, 2600};  // Hz
    double syllable = 0.26;                  // seconds from one syllable to the next
    double voiced = 0.2;                     // seconds of each syllable that are voiced
    // 0 keeps the syllables evenly spaced; up to 1 stretches and squeezes them in turn (by up
    // to that share), so that no stretch of the voice looks like another a few syllables on.
    double unevenness = 0;
};

// A speech-like test signal at 8 kHz: a glottal pulse train with a wandering pitch through
// three formant resonators, in syllables (about 200 ms) with short pauses.
std::vector<std::int16_t> speechLikeSignal(double seconds, const Voice& voice = {});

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

// How well `voice` (a reference, usually through the codec) is found in `recording`: the best
// correlation of any whole second of it but the first and the last.
double bestSecondHeard(const std::vector<std::int16_t>& voice,
                       const std::vector<std::int16_t>& recording);

}  // namespace talvo::test
