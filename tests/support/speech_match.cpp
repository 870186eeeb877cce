/*
 * Compares a call's recording with the reference speech, both as 8 kHz 16-bit samples. matchSpeech
 * finds the recording's loud stretch and picks candidate alignments from 10-ms energy envelopes.
 * It ranks them by waveform correlation over a two-second piece, then over the whole stretch, and
 * scores the winner chunk by chunk with 5 ms of slack. bestSecondCorrelation scores inner seconds
 * separately through bestAlignedCorrelation, optionally also near a given lag. cutOutLoss mimics
 * packet loss by zeroing random 40-ms chunks.
 */
#include "tests/support/speech_match.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "tests/support/audio_compare.h"

namespace talvo::test {
namespace {

constexpr std::size_t kRate = 8000;
constexpr long kTolerance = 40;  // 5 ms
// 80 samples at kRate make one 10-ms envelope frame.
constexpr std::size_t kFrame = 80;

double energy(const std::int16_t* x, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += double(x[i]) * double(x[i]);
    return sum;
}

// Normalised correlation of n samples, in -1..1. It is 0 when either side is silent, which avoids
// dividing by zero.
double correlationAt(const std::int16_t* a, const std::int16_t* b, std::size_t n) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += double(a[i]) * double(b[i]);
        aa += double(a[i]) * double(a[i]);
        bb += double(b[i]) * double(b[i]);
    }
    return aa <= 0 || bb <= 0 ? 0.0 : ab / std::sqrt(aa * bb);
}

}  // namespace

double bestSecondCorrelation(const std::vector<std::int16_t>& reference,
                             const std::vector<std::int16_t>& recording) {
    double best = 0;
    // The loop tries seconds from 1 up to the one ending a full second before the reference's end.
    // For 40000 samples (5 s), (second+2)*8000 <= 40000 allows seconds 1 to 3. Under 3 s of
    // reference, nothing is tried and the result is 0.
    for (std::size_t second = 1; (second + 2) * kRate <= reference.size(); ++second)
        best = std::max(best, bestAlignedCorrelation(reference, recording, second * kRate, kRate));
    return best;
}

double bestSecondCorrelation(const std::vector<std::int16_t>& reference,
                             const std::vector<std::int16_t>& recording, long lag) {
    // Starting from the unconstrained search's best means the lag can only add tries.
    double best = bestSecondCorrelation(reference, recording);
    const long rate = static_cast<long>(kRate);
    for (long second = 1; (second + 2) * rate <= static_cast<long>(reference.size()); ++second) {
        for (long d = -kTolerance; d <= kTolerance; ++d) {
            // at is where that reference second sits in the recording at lag shifted by d; windows
            // outside the recording are skipped.
            const long at = second * rate + lag + d;
            if (at < 0 || at + rate > static_cast<long>(recording.size())) continue;
            best = std::max(best, correlationAt(reference.data() + second * rate,
                                                recording.data() + at, kRate));
        }
    }
    return best;
}

int loudestSample(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    // int{s} widens before abs, so -32768 gives 32768.
    for (std::int16_t s : samples) peak = std::max(peak, std::abs(int{s}));
    return peak;
}

// 10-ms energy envelope.
std::vector<double> envelope(const std::vector<std::int16_t>& x) {
    // Trailing samples that do not fill an 80-sample frame are dropped. Each value is the square
    // root of the frame's summed squares.
    std::vector<double> e(x.size() / kFrame);
    for (std::size_t f = 0; f < e.size(); ++f)
        e[f] = std::sqrt(energy(x.data() + f * kFrame, kFrame));
    return e;
}

SpeechMatch matchSpeech(const std::vector<std::int16_t>& reference,
                        const std::vector<std::int16_t>& recording) {
    SpeechMatch m;
    // The stretch the call carried: from the first to the last loud chunk of the recording.
    const double loud = 0.01 * energy(recording.data(), recording.size()) /
                        static_cast<double>(std::max<std::size_t>(recording.size(), 1)) *
                        kChunkSamples;
    // loud is a hundredth of the recording's mean energy per 320-sample chunk, and the max with 1
    // guards an empty recording. first and last bound the chunks above it, with last being the end
    // index of the final loud chunk.
    long first = -1, last = -1;
    for (std::size_t at = 0; at + kChunkSamples <= recording.size(); at += kChunkSamples) {
        if (energy(recording.data() + at, kChunkSamples) <= loud) continue;
        if (first < 0) first = static_cast<long>(at);
        last = static_cast<long>(at + kChunkSamples);
    }
    // With no loud chunk, or a reference under two seconds, the result stays unaligned.
    if (first < 0 || reference.size() < 2 * kRate) return m;

    // The alignment (recording index minus reference index). The speech repeats its syllables,
    // so the energy envelopes alone match at many lags: they only pick candidates, and the
    // waveform over the whole stretch decides among them.
    const std::vector<double> refEnv = envelope(reference), gotEnv = envelope(recording);
    // f0 and f1 are the stretch's bounds in envelope frames.
    const long f0 = first / static_cast<long>(kFrame), f1 = last / static_cast<long>(kFrame);
    std::vector<std::pair<double, long>> candidates;
    // lagF runs over every frame offset at which the reference overlaps the stretch, from the
    // reference ending at f1 to it starting at f0. For example, f0=10, f1=60 and 100 reference
    // frames give lagF from -40 to 10.
    for (long lagF = f1 - static_cast<long>(refEnv.size()); lagF <= f0; ++lagF) {
        double sum = 0, gg = 0, rr = 0;
        for (long f = f0; f < f1; ++f) {
            long r = f - lagF;
            if (r < 0 || r >= static_cast<long>(refEnv.size())) continue;
            sum += gotEnv[f] * refEnv[r];
            gg += gotEnv[f] * gotEnv[f];
            rr += refEnv[r] * refEnv[r];
        }
        // Lags with no nonzero overlap are dropped rather than scored 0.
        if (gg > 0 && rr > 0) candidates.push_back({sum / std::sqrt(gg * rr), lagF});
    }
    // Sorting through reverse iterators orders candidates by correlation, highest first.
    std::sort(candidates.rbegin(), candidates.rend());
    if (candidates.empty()) return m;
    // Every lag whose envelope comes close to the best one is a candidate; a two-second piece
    // of the stretch's waveform ranks them, then the whole stretch decides among the best.
    const double close = candidates.front().first - 0.05;
    while (!candidates.empty() && candidates.back().first < close) candidates.pop_back();
    // The 400 best envelope candidates at most go on to the waveform search.
    if (candidates.size() > 400) candidates.resize(400);
    auto stretch = [&](long lag, long& from, long& to) {
        // from starts one chunk after the later of the stretch's start in reference time and
        // kTolerance. to ends one chunk before the earliest of three bounds: the stretch's end,
        // the reference's end less the tolerance, and the recording's end less lag and tolerance.
        // This leaves room for the ±5-ms shifts of the chunk scoring, which needs at least one
        // chunk.
        from = std::max(first - lag, kTolerance) + static_cast<long>(kChunkSamples);
        to = std::min({last - lag, static_cast<long>(reference.size()) - kTolerance,
                       static_cast<long>(recording.size()) - lag - kTolerance}) -
             static_cast<long>(kChunkSamples);
        return to - from >= static_cast<long>(kChunkSamples);
    };
    auto correlationOver = [&](long lag, std::size_t most) {
        long from = 0, to = 0;
        if (!stretch(lag, from, to)) return 0.0;
        auto n = static_cast<std::size_t>(to - from);
        // A stretch longer than most is trimmed to its middle. For example, n=20000 with
        // most=16000 skips 2000 samples and uses 16000, while n=10000 uses all.
        std::size_t skip = n > most ? (n - most) / 2 : 0;
        return correlationAt(reference.data() + from + skip,
                             recording.data() + from + lag + static_cast<long>(skip),
                             std::min(n, most));
    };
    std::vector<std::pair<double, long>> ranked;
    // 44 samples either side is half a frame plus 4. That gives 89 sample lags per candidate, and
    // since frames are 80 samples apart, neighbouring candidate lags leave no gap.
    const long reach = static_cast<long>(kFrame) / 2 + 4;
    for (const auto& candidate : candidates) {
        for (long d = -reach; d <= reach; ++d) {
            long at = candidate.second * static_cast<long>(kFrame) + d;
            ranked.push_back({correlationOver(at, 2 * kRate), at});
        }
    }
    std::sort(ranked.rbegin(), ranked.rend());
    // Only the five best two-second scores go on to the whole-stretch comparison.
    if (ranked.size() > 5) ranked.resize(5);
    double bestCorrelation = 0;
    long lag = 0;
    for (const auto& candidate : ranked) {
        // Passing recording.size() as the limit uses the whole stretch.
        double c = correlationOver(candidate.second, recording.size());
        if (c > bestCorrelation) {
            bestCorrelation = c;
            lag = candidate.second;
        }
    }
    long from = 0, to = 0;
    // A best correlation of 0 or less, which includes no candidate having a stretch, leaves the
    // result unaligned.
    if (bestCorrelation <= 0 || !stretch(lag, from, to)) return m;
    m.aligned = true;
    m.lag = lag;
    const auto start = static_cast<std::size_t>(from);
    const auto n = static_cast<std::size_t>(to - from);
    const std::int16_t* ref = reference.data() + start;
    const std::int16_t* got = recording.data() + (from + lag);
    m.correlation = bestCorrelation;
    for (std::size_t i = 0; i < n; ++i) m.peak = std::max(m.peak, std::abs(int{got[i]}));

    // Speech chunks: those of the reference with a tenth of the mean chunk energy or more.
    const double meanChunk = energy(ref, n) / double(n) * kChunkSamples;
    std::size_t matching = 0;
    for (std::size_t at = 0; at + kChunkSamples <= n; at += kChunkSamples) {
        if (energy(ref + at, kChunkSamples) < 0.1 * meanChunk) continue;
        ++m.chunks;
        double chunkBest = 0;
        // Each chunk takes its best correlation within ±5 ms, so small playout shifts do not count
        // against it.
        for (long d = -kTolerance; d <= kTolerance; ++d)
            chunkBest = std::max(chunkBest, correlationAt(ref + at, got + at + d, kChunkSamples));
        matching += chunkBest >= kChunkMatch;
    }
    // The share lies in 0..1 and stays 0 when no speech chunk was found.
    m.matchingChunks = m.chunks == 0 ? 0 : double(matching) / double(m.chunks);
    return m;
}

std::vector<std::int16_t> cutOutLoss(const std::vector<std::int16_t>& reference, double loss,
                                     unsigned seed) {
    std::vector<std::int16_t> out = reference;
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // One draw per 320-sample chunk in order, so the same seed and length cut the same chunks; a
    // final partial chunk is cut only to the end.
    for (std::size_t at = 0; at < out.size(); at += kChunkSamples) {
        // A draw below loss cuts the chunk, so loss 0 cuts none and loss 1 cuts all.
        if (chance(generator) >= loss) continue;
        std::fill(
            out.begin() + static_cast<std::ptrdiff_t>(at),
            out.begin() + static_cast<std::ptrdiff_t>(std::min(at + kChunkSamples, out.size())),
            std::int16_t{0});
    }
    return out;
}

}  // namespace talvo::test
