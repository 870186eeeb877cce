// Writes the phone's sounds into the directory given: the key tones and the dialling and
// hang-up tones as 8 kHz WAV files, and the ring a caller hears as raw G.729 frames. The files
// are kept in the repository (resources/sounds); run this only to change them:
//
//   talvo-make-sounds resources/sounds
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "media/g729_codec.h"
#include "media/sound_resources.h"
#include "media/wav_file.h"

namespace {

constexpr double kRate = 8000;
constexpr double kPi = 3.14159265358979323846;

struct Partials {
    double low = 0;
    double high = 0;
};

// Adds `ms` of the two partials, each at `amplitude`, with short fades so nothing clicks.
void appendTone(std::vector<std::int16_t>& out, Partials f, double ms, double amplitude) {
    const auto count = static_cast<std::size_t>(ms * kRate / 1000);
    const double fade = 0.005 * kRate;
    for (std::size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / kRate;
        double edge = std::min(static_cast<double>(i), static_cast<double>(count - 1 - i));
        double gain = edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(kPi * edge / fade);
        double v =
            std::sin(2 * kPi * f.low * t) + (f.high > 0 ? std::sin(2 * kPi * f.high * t) : 0);
        out.push_back(static_cast<std::int16_t>(std::lround(amplitude * 32767 * gain * v)));
    }
}

void appendSilence(std::vector<std::int16_t>& out, double ms) {
    out.insert(out.end(), static_cast<std::size_t>(ms * kRate / 1000), 0);
}

// The keypad's tones: each key's telephone keypad pair.
Partials keyPartials(int sound) {
    constexpr double r1 = 697, r2 = 770, r3 = 852, r4 = 941;
    constexpr double c1 = 1209, c2 = 1336, c3 = 1477;
    switch (sound) {
        case 208:
            return {r1, c1};  // 1
        case 214:
            return {r1, c2};  // 2
        case 213:
            return {r1, c3};  // 3
        case 205:
            return {r2, c1};  // 4
        case 204:
            return {r2, c2};  // 5
        case 211:
            return {r2, c3};  // 6
        case 210:
            return {r3, c1};  // 7
        case 203:
            return {r3, c2};  // 8
        case 207:
            return {r3, c3};  // 9
        case 212:
            return {r4, c1};  // *
        case 215:
            return {r4, c2};  // 0
        case 209:
            return {r4, c3};  // #
        default:
            return {};
    }
}

std::vector<std::int16_t> toneSamples(int sound) {
    std::vector<std::int16_t> out;
    if (sound == talvo::kCallSound) {  // rising pair of beeps
        appendTone(out, {880, 0}, 70, 0.3);
        appendSilence(out, 30);
        appendTone(out, {1320, 0}, 100, 0.3);
    } else if (sound == talvo::kEndSound) {  // falling pair
        appendTone(out, {660, 0}, 100, 0.3);
        appendSilence(out, 30);
        appendTone(out, {440, 0}, 150, 0.3);
    } else {
        appendTone(out, keyPartials(sound), 120, 0.2);
    }
    return out;
}

// Ring-back: 440 + 480 Hz for 2 s, then quiet, over the 603 frames of the ring.
std::vector<std::uint8_t> ringFrames() {
    std::vector<std::int16_t> audio;
    appendTone(audio, {440, 480}, 2000, 0.22);
    audio.resize(talvo::kRingBytes / talvo::kSpeechFrameBytes * talvo::kFrameSamples, 0);
    talvo::G729Encoder encoder;
    std::vector<std::uint8_t> frames(talvo::kRingBytes);
    for (std::size_t f = 0; f * talvo::kSpeechFrameBytes < frames.size(); ++f) {
        encoder.encodeFrame(audio.data() + f * talvo::kFrameSamples,
                            frames.data() + f * talvo::kSpeechFrameBytes);
    }
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: talvo-make-sounds DIRECTORY\n");
        return 2;
    }
    std::string dir = std::string(argv[1]) + "/";
    for (int sound = talvo::kFirstToneSound; sound <= talvo::kLastToneSound; ++sound) {
        std::string error;
        if (!talvo::writeWavFile(dir + talvo::soundFileName(sound), toneSamples(sound), error)) {
            std::fprintf(stderr, "talvo-make-sounds: %s\n", error.c_str());
            return 1;
        }
    }
    std::vector<std::uint8_t> ring = ringFrames();
    std::string ringPath = dir + talvo::soundFileName(talvo::kRingSound);
    std::ofstream out(ringPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(ring.data()),
              static_cast<std::streamsize>(ring.size()));
    if (!out) {
        std::fprintf(stderr, "talvo-make-sounds: %s: cannot write\n", ringPath.c_str());
        return 1;
    }
    return 0;
}
