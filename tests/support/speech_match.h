#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How well a call's recording carries a reference (the source speech through the codec): the
// recording is aligned with the reference once, on the one-second window that matches best,
// and judged over the stretch the call carried at that one alignment, so that a playout
// timeline that slips shows as lost match.
namespace talvo::test {

struct SpeechMatch {
    bool aligned = false;
    double correlation = 0;     // normalised, over the whole carried stretch
    double matchingChunks = 0;  // share of the stretch's speech chunks (40 ms) that match
    int peak = 0;               // loudest sample of the recording in the stretch
    std::size_t chunks = 0;     // speech chunks judged
    long lag = 0;               // the alignment: recording index minus reference index
};

inline constexpr std::size_t kChunkSamples = 320;  // 40 ms
// A chunk matches when its normalised correlation with the reference, at the alignment give
// or take 5 ms, reaches this.
inline constexpr double kChunkMatch = 0.5;

SpeechMatch matchSpeech(const std::vector<std::int16_t>& reference,
                        const std::vector<std::int16_t>& recording);

// `reference` with every 40-ms packet lost with chance `loss` cut out (silence in its place):
// what a perfect receiver that conceals nothing would play. The same `seed` cuts the same
// packets.
std::vector<std::int16_t> cutOutLoss(const std::vector<std::int16_t>& reference, double loss,
                                     unsigned seed);

// The best normalised correlation of any whole second of the reference (not the first or
// last) anywhere in the recording: how well the call's best stretch came through, whatever
// happened to its timeline elsewhere.
double bestSecondCorrelation(const std::vector<std::int16_t>& reference,
                             const std::vector<std::int16_t>& recording);
// The same, each second also tried at the call's own alignment `lag` (give or take 5 ms): the
// search by energy envelopes can miss a second's place when loss has left its envelope only
// loosely like the reference's.
double bestSecondCorrelation(const std::vector<std::int16_t>& reference,
                             const std::vector<std::int16_t>& recording, long lag);

int loudestSample(const std::vector<std::int16_t>& samples);

}  // namespace talvo::test
