/*
 * Builds a repeatable test scene for the echo canceller and measures the canceller on it.
 * Speech-like far-end audio at 8000 samples a second is convolved with a random, decaying room
 * response, and a little noise is added to give the microphone signal. One seeded generator feeds
 * the speech, then the room, then the microphone noise, so the same seed and length always give
 * the same scene. cancelEcho runs a canceller over the scene frame by frame, and energyReductionDb
 * compares the microphone energy before and after.
 */
#include "media/synthetic_echo.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace talvo {
namespace {

constexpr double kRate = 8000;
constexpr double kPi = 3.14159265358979323846;

// Clamping before rounding keeps the value inside the 16-bit range, so 40000.0 becomes 32767
// rather than wrapping around.
std::int16_t toSample(double v) {
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

// Voiced sound on a gliding pitch with breath noise, in syllables about 200 ms long.
std::vector<double> speechLike(std::size_t count, std::mt19937& random) {
    std::normal_distribution<double> noise(0, 1);
    std::vector<double> out(count);
    double phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / kRate;
        // The phase adds up the instantaneous frequency, which glides between 100 and 180 Hz at
        // 0.7 Hz; summing it keeps the wave continuous while the pitch moves.
        phase += 2 * kPi * (140 + 40 * std::sin(2 * kPi * 0.7 * t)) / kRate;
        // The squared positive half of a 2.5 Hz sine gives 200 ms of sound and then 200 ms of
        // silence, every 400 ms.
        double syllable = std::pow(std::max(0.0, std::sin(2 * kPi * 2.5 * t)), 2);
        double voiced = 0;
        // Twelve harmonics at 1/h strength give a buzzy, sawtooth-like voice.
        for (int h = 1; h <= 12; ++h) voiced += std::sin(h * phase) / h;
        out[i] = syllable * (6000 * voiced + 800 * noise(random));
    }
    return out;
}

// A small room: the direct sound after 2 ms at half strength, then 23 ms of dying reflections.
std::vector<double> roomResponse(std::mt19937& random) {
    std::normal_distribution<double> noise(0, 1);
    std::vector<double> taps(200, 0.0);
    // 16 taps at 8000 Hz is 2 ms, and the 200 taps span 25 ms, so the reflections fill the last 23
    // ms and shrink by a factor of e every 40 taps (5 ms).
    constexpr std::size_t kDirect = 16;
    taps[kDirect] = 0.5;
    for (std::size_t k = kDirect + 1; k < taps.size(); ++k) {
        taps[k] = 0.2 * noise(random) * std::exp(-static_cast<double>(k - kDirect) / 40.0);
    }
    return taps;
}

}  // namespace

EchoScene makeEchoScene(double seconds, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 1);
    // The length is truncated, so 2.5 s gives 20000 samples.
    auto count = static_cast<std::size_t>(seconds * kRate);
    std::vector<double> far = speechLike(count, random);
    std::vector<double> room = roomResponse(random);
    EchoScene scene;
    scene.farEnd.resize(count);
    scene.microphone.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        double echo = 0;
        // This is a direct convolution. The bound k <= i keeps i - k from wrapping, so the first
        // 199 samples carry only part of the echo.
        for (std::size_t k = 0; k < room.size() && k <= i; ++k) echo += room[k] * far[i - k];
        scene.farEnd[i] = toSample(far[i]);
        scene.microphone[i] = toSample(echo + 30 * noise(random));
    }
    return scene;
}

std::vector<std::int16_t> cancelEcho(EchoCanceller& canceller, const EchoScene& scene,
                                     int delayMs) {
    // The canceller works in place on this copy, so the scene itself is left untouched.
    std::vector<std::int16_t> out = scene.microphone;
    constexpr std::size_t n = EchoCanceller::kFrameSamples;
    // Only whole frames are processed; a trailing partial frame is left as raw microphone signal.
    for (std::size_t at = 0; at + n <= out.size(); at += n) {
        // Each far-end frame is handed over before the microphone frame at the same position.
        canceller.farEnd(scene.farEnd.data() + at);
        canceller.nearEnd(out.data() + at, delayMs);
    }
    return out;
}

double energyReductionDb(const std::vector<std::int16_t>& before,
                         const std::vector<std::int16_t>& after, std::size_t from, std::size_t to) {
    double in = 0;
    double out = 0;
    // The range is clipped to both lengths; an empty range gives 0 dB through the +1 terms below.
    for (std::size_t i = from; i < to && i < before.size() && i < after.size(); ++i) {
        in += static_cast<double>(before[i]) * before[i];
        out += static_cast<double>(after[i]) * after[i];
    }
    // The +1 keeps an all-zero signal from giving log(0) or a division by zero; for example, in =
    // 1e6 and out = 1e4 give about 20 dB.
    return 10 * std::log10((in + 1) / (out + 1));
}

}  // namespace talvo
