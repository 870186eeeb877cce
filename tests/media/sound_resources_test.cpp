/*
 * Checks the sound files in the source tree's resources/sounds directory and the copies in the
 * build tree, reading each through readSound. strength, a Goertzel filter, measures how much of
 * one frequency a stretch of 8000 Hz samples holds. That lets the tests check each key tone for
 * its row and column pair, and the decoded ring for its tone and its pause. The last two tests
 * cover loadRingFrames refusing a file of the wrong size and findSoundsDirectory reading
 * TALVO_SOUNDS.
 */
#include "media/sound_resources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "media/g729_codec.h"
#include "media/wav_file.h"
#include "tests/support/temp_dir.h"

namespace talvo {
namespace {

const std::string kSourceSounds = std::string(TALVO_SOURCE_DIR) + "/resources/sounds/";
// Sounds are read from both directories so that a test can require the built copy to equal the
// source one.
const std::string kBuiltSounds = std::string(TALVO_BINARY_DIR) + "/" + kSoundsDirectoryName + "/";

// Strength of `hz` in `s[from, to)` (Goertzel), per sample.
double strength(const std::vector<std::int16_t>& s, double hz, std::size_t from, std::size_t to) {
    const double kPi = 3.14159265358979323846;
    // k is 2cos(2π·hz/8000), so the samples must be at 8000 Hz; for 1000 Hz, k = 2cos(π/4) ≈
    // 1.414.
    double k = 2 * std::cos(2 * kPi * hz / 8000);
    double a = 0, b = 0;
    for (std::size_t i = from; i < to; ++i) {
        // Each sample feeds the second-order recurrence; a and b hold its last two outputs.
        double c = s[i] + k * a - b;
        b = a;
        a = c;
    }
    // The last two outputs give the magnitude at hz. Dividing by the window length lets windows of
    // different sizes be compared. An empty window divides by zero.
    return std::sqrt(a * a + b * b - k * a * b) / static_cast<double>(to - from);
}

std::vector<std::int16_t> readSound(const std::string& dir, int sound) {
    std::vector<std::int16_t> samples;
    std::string error;
    // A failed read is recorded as a test failure with the reader's message, but the empty vector
    // is still returned and the caller carries on.
    EXPECT_TRUE(readWavFile(dir + soundFileName(sound), samples, error)) << error;
    return samples;
}

TEST(SoundResources, EveryWindowSoundIsAShortWaveBesideTheSourcesAndThePrograms) {
    for (int sound = kFirstToneSound; sound <= kLastToneSound; ++sound) {
        SCOPED_TRACE(sound);
        std::vector<std::int16_t> source = readSound(kSourceSounds, sound);
        EXPECT_GE(source.size(), 400u);   // 50 ms
        EXPECT_LE(source.size(), 4800u);  // 600 ms
        // Some sample must rise above 3000, which rules out a file that is silent or nearly so.
        EXPECT_TRUE(std::any_of(source.begin(), source.end(), [](auto s) { return s > 3000; }));
        // The built copy must hold exactly the source's samples.
        EXPECT_EQ(readSound(kBuiltSounds, sound), source);
    }
    // Numbers 201 and 216 have no sound file name.
    EXPECT_EQ(soundFileName(201), "");
    EXPECT_EQ(soundFileName(216), "");
}

TEST(SoundResources, EachKeyToneIsItsKeysPairOfFrequencies) {
    // Row and column frequencies of the dual-tone keypad; each key's sound should mix one row and
    // one column.
    const double rows[] = {697, 770, 852, 941};
    const double columns[] = {1209, 1336, 1477};
    const struct {
        int sound;
        int row;
        int column;
    } keys[] = {{208, 0, 0}, {214, 0, 1}, {213, 0, 2}, {205, 1, 0}, {204, 1, 1}, {211, 1, 2},
                {210, 2, 0}, {203, 2, 1}, {207, 2, 2}, {212, 3, 0}, {215, 3, 1}, {209, 3, 2}};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.sound);
        std::vector<std::int16_t> tone = readSound(kSourceSounds, key.sound);
        // Strength is measured over the whole tone.
        auto at = [&](double hz) { return strength(tone, hz, 0, tone.size()); };
        for (int r = 0; r < 4; ++r) {
            if (r != key.row) {
                // The key's own row frequency must be more than five times as strong as each other
                // row frequency; the columns are checked the same way below.
                EXPECT_GT(at(rows[key.row]), 5 * at(rows[r]));
            }
        }
        for (int c = 0; c < 3; ++c) {
            if (c != key.column) {
                EXPECT_GT(at(columns[key.column]), 5 * at(columns[c]));
            }
        }
    }
}

TEST(SoundResources, TheRingIs603FramesOfRingBackToneThenQuiet) {
    std::vector<std::uint8_t> ring = loadRingFrames(kSourceSounds);
    // Only a file of exactly kRingBytes is accepted (see the next test), so this size shows the
    // source ring loaded.
    ASSERT_EQ(ring.size(), kRingBytes);
    EXPECT_EQ(loadRingFrames(kBuiltSounds), ring);

    G729Decoder decoder;
    // Each kSpeechFrameBytes of input decodes to kFrameSamples samples. The buffer is sized up
    // front so that frame f lands at f * kFrameSamples.
    std::vector<std::int16_t> audio(kRingBytes / kSpeechFrameBytes * kFrameSamples);
    for (std::size_t f = 0; f * kSpeechFrameBytes < ring.size(); ++f) {
        decoder.decodeFrame(ring.data() + f * kSpeechFrameBytes, kSpeechFrameBytes,
                            audio.data() + f * kFrameSamples);
    }
    // The tone: 440 and 480 Hz well above a frequency it does not hold.
    const std::size_t from = 1600, to = 14400;  // 0.2 s to 1.8 s
    double tone = strength(audio, 440, from, to) + strength(audio, 480, from, to);
    // 1000 Hz is the reference frequency the tone must not hold. The pair must be 20 times
    // stronger than it, and above 1000 in absolute terms, so near-silence cannot pass.
    EXPECT_GT(tone, 20 * strength(audio, 1000, from, to));
    EXPECT_GT(tone, 1000.0);
    // The pause: 2.5 s to the end.
    double pause =
        strength(audio, 440, 20000, audio.size()) + strength(audio, 480, 20000, audio.size());
    // From sample 20000 (2.5 s at 8000 Hz) to the end, the same two frequencies must be under a
    // hundredth of the tone's strength.
    EXPECT_LT(pause, tone / 100);
}

TEST(SoundResources, ARingFileOfAnotherSizeIsNotUsed) {
    test::TempDir dir;
    // A five-byte file under the ring's own name.
    std::ofstream(dir.prefix() + soundFileName(kRingSound)) << "short";
    EXPECT_TRUE(loadRingFrames(dir.prefix()).empty());
    // An empty directory prefix also yields no frames.
    EXPECT_TRUE(loadRingFrames("").empty());
}

TEST(SoundResources, TheSoundsDirectoryCanBeGivenInTheEnvironment) {
    test::TempDir dir;
    ::setenv("TALVO_SOUNDS", dir.path().c_str(), 1);
    // A directory that exists comes back as its prefix; one that is missing gives an empty string.
    EXPECT_EQ(findSoundsDirectory(), dir.prefix());
    ::setenv("TALVO_SOUNDS", (dir.path() + "/missing").c_str(), 1);
    EXPECT_EQ(findSoundsDirectory(), "");
    ::unsetenv("TALVO_SOUNDS");
}

}  // namespace
}  // namespace talvo
