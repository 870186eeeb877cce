/*
 * Generates synthetic speech at 8 kHz, runs samples once through the G.729 encoder and decoder,
 * and locates a window of a reference inside a recording by normalised correlation. bestAlignment
 * searches coarse to fine: per-frame energy envelopes pick up to five candidate frame offsets,
 * then every sample lag within two frames of each is scored exactly. bestAlignedCorrelation and
 * bestSecondHeard build on it.
 */
#include "tests/support/audio_compare.h"

#include <algorithm>
#include <cmath>

#include "media/g729_codec.h"

namespace talvo::test {
namespace {

constexpr double kRate = 8000.0;
constexpr double kPi = 3.14159265358979323846;

// A two-pole resonator at `frequency` with bandwidth `bandwidth`.
struct Resonator {
    double a1, a2, gain, y1 = 0, y2 = 0;
    // The poles lie at radius r and angle 2πf/8000, with a1 = 2r·cos(angle) and a2 = -r². r =
    // exp(-π·bandwidth/8000) sets the bandwidth: for 130 Hz, r ≈ 0.950 and gain ≈ 0.05.
    Resonator(double frequency, double bandwidth) {
        double r = std::exp(-kPi * bandwidth / kRate);
        a1 = 2 * r * std::cos(2 * kPi * frequency / kRate);
        a2 = -r * r;
        gain = 1 - r;
    }
    // The recurrence is y[n] = gain·x[n] + a1·y[n-1] + a2·y[n-2]. y1 and y2 carry state between
    // calls, so each Resonator must see its samples in order.
    double step(double x) {
        double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

double dot(const std::int16_t* a, const std::int16_t* b, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += double(a[i]) * double(b[i]);
    return sum;
}

}  // namespace

std::vector<std::int16_t> speechLikeSignal(double seconds, const Voice& voice) {
    std::size_t n = static_cast<std::size_t>(seconds * kRate);
    std::vector<std::int16_t> out(n);
    Resonator f1(voice.formants[0], 130), f2(voice.formants[1], 70), f3(voice.formants[2], 160);
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        double pitch = voice.pitch + 25 * std::sin(2 * kPi * 0.7 * t);
        // The phase gains pitch/8000 per sample and emits a unit pulse each time it passes 1, so
        // pulses come at the pitch rate: at 120 Hz, about every 66.7 samples.
        phase += pitch / kRate;
        double pulse = 0;
        if (phase >= 1) {
            phase -= 1;
            pulse = 1;
        }
        // Syllables with soft edges, then a pause.
        double rhythm = 2 * kPi * 0.29;
        // This warped time runs at rate 1 + unevenness·cos(rhythm·t), which stays between 1 -
        // unevenness and 1 + unevenness over a cycle of about 3.45 s.
        double spoken = t + voice.unevenness * std::sin(rhythm * t) / rhythm;
        double inSyllable = std::fmod(spoken, voice.syllable);
        // A half-sine covers the voiced part and the rest of the syllable is silent: the defaults
        // give 200 ms of sound, then 60 ms of pause.
        double envelope = inSyllable < voice.voiced ? std::sin(kPi * inSyllable / voice.voiced) : 0;
        double v = f1.step(pulse) * 1.0 + f2.step(pulse) * 0.6 + f3.step(pulse) * 0.3;
        // Clamping to ±30000 makes loud peaks saturate instead of wrapping in the int16 cast.
        out[i] = static_cast<std::int16_t>(std::clamp(v * envelope * 40000.0, -30000.0, 30000.0));
    }
    return out;
}

std::vector<std::int16_t> throughCodec(const std::vector<std::int16_t>& samples) {
    G729Encoder encoder;
    G729Decoder decoder;
    // The output is rounded down to whole frames, so a trailing partial frame is dropped. Frames
    // go in order because the codec keeps state between them.
    std::vector<std::int16_t> out(samples.size() / kFrameSamples * kFrameSamples);
    std::uint8_t frame[kSpeechFrameBytes];
    for (std::size_t i = 0; i + kFrameSamples <= samples.size(); i += kFrameSamples) {
        encoder.encodeFrame(samples.data() + i, frame);
        decoder.decodeFrame(frame, sizeof frame, out.data() + i);
    }
    return out;
}

Alignment bestAlignment(const std::vector<std::int16_t>& reference,
                        const std::vector<std::int16_t>& received, std::size_t start,
                        std::size_t window) {
    // Returns an empty Alignment (correlation 0) when the window does not fit or the reference
    // window is silent; the silence check also prevents a division by zero below.
    if (start + window > reference.size() || window > received.size()) return {};
    const std::int16_t* ref = reference.data() + start;
    double refEnergy = dot(ref, ref, window);
    if (refEnergy <= 0) return {};
    auto correlationAt = [&](std::size_t lag) {
        const std::int16_t* got = received.data() + lag;
        double energy = dot(got, got, window);
        // This is the cosine similarity of the two windows, in -1..1; a silent recording window
        // scores 0.
        return energy <= 0 ? 0.0 : dot(ref, got, window) / std::sqrt(refEnergy * energy);
    };
    // Coarse: the 10-ms energy envelopes find the alignment to within a few frames; fine:
    // every sample around it.
    auto envelope = [](const std::int16_t* x, std::size_t n) {
        std::vector<double> e(n / kFrameSamples);
        for (std::size_t f = 0; f < e.size(); ++f)
            e[f] = std::sqrt(dot(x + f * kFrameSamples, x + f * kFrameSamples, kFrameSamples));
        return e;
    };
    std::vector<double> refEnvelope = envelope(ref, window);
    std::vector<double> gotEnvelope = envelope(received.data(), received.size());
    std::vector<std::pair<double, std::size_t>> candidates;
    for (std::size_t f = 0; f + refEnvelope.size() <= gotEnvelope.size(); ++f) {
        double sum = 0, gotSum = 0, refSum = 0;
        for (std::size_t k = 0; k < refEnvelope.size(); ++k) {
            sum += refEnvelope[k] * gotEnvelope[f + k];
            gotSum += gotEnvelope[f + k] * gotEnvelope[f + k];
            refSum += refEnvelope[k] * refEnvelope[k];
        }
        if (gotSum > 0) candidates.push_back({sum / std::sqrt(gotSum * refSum), f});
    }
    // Sorting through reverse iterators orders scores descending, with ties going to the higher
    // frame; the best five are kept.
    std::sort(candidates.rbegin(), candidates.rend());
    if (candidates.size() > 5) candidates.resize(5);
    Alignment best;
    for (const auto& candidate : candidates) {
        std::size_t centre = candidate.second * kFrameSamples;
        std::size_t from = centre > 2 * kFrameSamples ? centre - 2 * kFrameSamples : 0;
        // best starts at correlation 0, so a lag is kept only for a positive correlation; if none
        // is positive, offset 0 is returned.
        for (std::size_t lag = from; lag <= centre + 2 * kFrameSamples; ++lag) {
            if (lag + window > received.size()) break;
            double correlation = correlationAt(lag);
            if (correlation > best.correlation) {
                const std::int16_t* got = received.data() + lag;
                // The level is the root-mean-square ratio: 0.5 where the recording holds the
                // reference at half amplitude.
                best = {correlation, lag, std::sqrt(dot(got, got, window) / refEnergy)};
            }
        }
    }
    return best;
}

double bestAlignedCorrelation(const std::vector<std::int16_t>& reference,
                              const std::vector<std::int16_t>& received, std::size_t start,
                              std::size_t window) {
    return bestAlignment(reference, received, start, window).correlation;
}

double bestSecondHeard(const std::vector<std::int16_t>& voice,
                       const std::vector<std::int16_t>& recording) {
    double best = 0;
    // For a 52000-sample voice there are 6 whole seconds, so seconds 1 to 4 are tried. A voice
    // under 3 s tries none and returns 0.
    for (std::size_t second = 1; second + 1 < voice.size() / 8000; ++second)
        best = std::max(best, bestAlignedCorrelation(voice, recording, second * 8000, 8000));
    return best;
}

}  // namespace talvo::test
