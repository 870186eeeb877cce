#include "media/g729_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace talvo {
namespace {

// Two partials under a slow syllable-like swell: something the coder models well.
std::vector<std::int16_t> voicedTone(std::size_t samples, double pitch = 220.0) {
    std::vector<std::int16_t> out(samples);
    const double kPi = 3.14159265358979323846;
    for (std::size_t i = 0; i < samples; ++i) {
        double t = static_cast<double>(i) / 8000.0;
        double swell = 0.6 + 0.4 * std::sin(2 * kPi * 3.0 * t);
        double v = swell * (6000 * std::sin(2 * kPi * pitch * t) +
                            3000 * std::sin(2 * kPi * 3 * pitch * t));
        out[i] = static_cast<std::int16_t>(std::lround(v));
    }
    return out;
}

// Largest normalised correlation of `b` against `a` over the coder's possible delays.
double bestCorrelation(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
    double best = -1;
    const std::size_t skip = 800;  // let the coder settle
    for (std::size_t lag = 0; lag < 200; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = skip; i + lag < b.size(); ++i) {
            ab += double(a[i]) * b[i + lag];
            aa += double(a[i]) * a[i];
            bb += double(b[i + lag]) * b[i + lag];
        }
        best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

TEST(G729Codec, ToneSurvivesEncodingAndDecoding) {
    G729Encoder encoder;
    G729Decoder decoder;
    std::vector<std::int16_t> in = voicedTone(8000);
    std::vector<std::int16_t> out(in.size());
    std::array<std::uint8_t, kSpeechFrameBytes> frame{};
    for (std::size_t at = 0; at + kFrameSamples <= in.size(); at += kFrameSamples) {
        encoder.encodeFrame(in.data() + at, frame.data());
        decoder.decodeFrame(frame.data(), frame.size(), out.data() + at);
    }
    // The coder keeps the spectrum rather than the exact waveform, hence no higher bar; a
    // tone of another pitch shows what chance looks like.
    EXPECT_GT(bestCorrelation(in, out), 0.6);
    EXPECT_LT(bestCorrelation(voicedTone(in.size(), 290.0), out), 0.3);
}

TEST(G729Codec, SilenceEncodesToAFullFrameThatDecodesQuietly) {
    G729Encoder encoder;
    G729Decoder decoder;
    std::array<std::int16_t, kFrameSamples> silence{};
    std::array<std::int16_t, kFrameSamples> out{};
    int loudest = 0;
    for (int i = 0; i < 20; ++i) {
        std::array<std::uint8_t, 12> frame;
        frame.fill(0xA5);
        encoder.encodeFrame(silence.data(), frame.data());
        EXPECT_EQ(frame[10], 0xA5);  // ten bytes written, no more
        decoder.decodeFrame(frame.data(), kSpeechFrameBytes, out.data());
        for (auto s : out) loudest = std::max(loudest, std::abs(int{s}));
    }
    EXPECT_LT(loudest, 200);
}

TEST(G729Codec, EveryFrameLengthYieldsEightySamples) {
    G729Decoder decoder;
    const std::array<std::uint8_t, 10> bytes{0x5C, 0x21, 0x93, 0x0E, 0x44,
                                             0x7A, 0x12, 0xB6, 0x08, 0xF1};
    for (std::size_t length : {10u, 2u, 5u, 1u, 0u}) {
        std::array<std::int16_t, kFrameSamples + 1> out;
        out.fill(0x7777);
        decoder.decodeFrame(bytes.data(), length, out.data());
        EXPECT_EQ(out[kFrameSamples], 0x7777) << length;
        int untouched = 0;
        for (std::size_t i = 0; i < kFrameSamples; ++i) untouched += out[i] == 0x7777;
        EXPECT_EQ(untouched, 0) << length;
    }
}

int loudest(const std::vector<std::int16_t>& x, std::size_t from = 0) {
    int peak = 0;
    for (std::size_t i = from; i < x.size(); ++i) peak = std::max(peak, std::abs(int{x[i]}));
    return peak;
}

// Packets of four frames, every fifth lost. Decoded as erased frames, the lost ones keep the
// timeline (skipping them instead shifts everything after each loss) and the codec's state in
// step with the stream, so the frames after each loss sound as they would have without it;
// nothing comes out louder than the stream itself, and a long outage fades out.
TEST(G729Codec, ErasedFramesAreConcealedQuietly) {
    G729Encoder encoder;
    G729Decoder clean, lossy, skipping;
    std::vector<std::int16_t> in = voicedTone(16000);
    std::vector<std::int16_t> heard(in.size()), concealed(in.size()), skipped;
    std::vector<std::int16_t> keptHeard, keptConcealed;
    std::array<std::uint8_t, kSpeechFrameBytes> frame{};
    std::array<std::int16_t, kFrameSamples> out{};
    for (std::size_t at = 0; at + kFrameSamples <= in.size(); at += kFrameSamples) {
        encoder.encodeFrame(in.data() + at, frame.data());
        clean.decodeFrame(frame.data(), frame.size(), heard.data() + at);
        bool lost = (at / kFrameSamples / 4) % 5 == 2;
        lossy.decodeFrame(frame.data(), lost ? 0 : frame.size(), concealed.data() + at);
        if (lost) continue;
        skipping.decodeFrame(frame.data(), frame.size(), out.data());
        skipped.insert(skipped.end(), out.begin(), out.end());
        keptHeard.insert(keptHeard.end(), heard.begin() + static_cast<std::ptrdiff_t>(at),
                         heard.begin() + static_cast<std::ptrdiff_t>(at + kFrameSamples));
        keptConcealed.insert(keptConcealed.end(),
                             concealed.begin() + static_cast<std::ptrdiff_t>(at),
                             concealed.begin() + static_cast<std::ptrdiff_t>(at + kFrameSamples));
    }
    EXPECT_GT(bestCorrelation(in, concealed), bestCorrelation(in, skipped));
    EXPECT_GT(bestCorrelation(keptHeard, keptConcealed), 0.6);
    EXPECT_LE(loudest(concealed), loudest(heard) * 12 / 10);

    std::vector<std::int16_t> outage(30 * kFrameSamples);
    for (std::size_t at = 0; at < outage.size(); at += kFrameSamples)
        lossy.decodeFrame(nullptr, 0, outage.data() + at);
    EXPECT_LE(loudest(outage), loudest(heard) * 12 / 10);
    EXPECT_LT(loudest(outage, outage.size() - kFrameSamples), loudest(heard) / 20);
}

}  // namespace
}  // namespace talvo
