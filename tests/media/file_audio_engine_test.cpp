// The file and null backends run in real time, so these tests take about a second each. Their
// time bounds are loose on purpose: they only tell real-time pacing from none at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "media/audio_engine.h"
#include "media/clocked_audio_devices.h"
#include "media/device_audio_engine.h"
#include "media/wav_file.h"
#include "tests/support/temp_dir.h"

namespace talvo {
namespace {

using Clock = std::chrono::steady_clock;
using Samples = std::vector<std::int16_t>;

constexpr auto kPatience = std::chrono::seconds(20);

// A recognisable microphone recording: no sample is zero, so it cannot pass for silence.
Samples numberedAudio(std::size_t count) {
    Samples s(count);
    for (std::size_t i = 0; i < count; ++i) s[i] = static_cast<std::int16_t>(1 + i % 20000);
    return s;
}

std::string writeCaptureFile(const test::TempDir& dir, const Samples& samples) {
    std::string path = dir.path() + "/mic.wav";
    std::string error;
    EXPECT_TRUE(writeWavFile(path, samples, error)) << error;
    return path;
}

// Takes chunks from `queue` until `enough` says so or patience runs out.
template <typename Enough>
std::vector<CaptureBlock> drainUntil(CaptureQueue& queue, Enough enough) {
    std::vector<CaptureBlock> chunks;
    auto giveUp = Clock::now() + kPatience;
    while (!enough(chunks) && Clock::now() < giveUp) {
        CaptureBlock block;
        if (queue.pop(block)) {
            chunks.push_back(block);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return chunks;
}

// Takes what the queue holds now.
std::vector<CaptureBlock> drainNow(CaptureQueue& queue) {
    std::vector<CaptureBlock> chunks;
    CaptureBlock block;
    while (queue.pop(block)) chunks.push_back(block);
    return chunks;
}

void append(std::vector<CaptureBlock>& to, const std::vector<CaptureBlock>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

Samples samplesOf(const std::vector<CaptureBlock>& chunks) {
    Samples all;
    for (const CaptureBlock& c : chunks) {
        all.insert(all.end(), c.samples.begin(), c.samples.begin() + c.byteCount / 2);
    }
    return all;
}

auto samplesAtLeast(std::size_t n) {
    return [n](const std::vector<CaptureBlock>& chunks) { return samplesOf(chunks).size() >= n; };
}

TEST(FileAudioEngine, AOneSecondRecordingIsCapturedInAboutOneSecondThenSilence) {
    test::TempDir dir;
    Samples recording = numberedAudio(8000);
    auto engine = makeFileAudioEngine(writeCaptureFile(dir, recording), "");
    ASSERT_TRUE(engine);
    auto queue = std::make_unique<CaptureQueue>();

    auto started = Clock::now();
    ASSERT_TRUE(engine->openCapture("any name", *queue));
    auto chunks = drainUntil(*queue, samplesAtLeast(8000));
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    append(chunks, drainUntil(*queue, samplesAtLeast(1600)));
    engine->stopAll();

    EXPECT_GT(seconds, 0.8);
    EXPECT_LT(seconds, 10.0);
    for (const CaptureBlock& c : chunks) ASSERT_EQ(c.byteCount, 800u);
    Samples heard = samplesOf(chunks);
    ASSERT_GE(heard.size(), 9600u);
    EXPECT_TRUE(std::equal(recording.begin(), recording.end(), heard.begin()));
    EXPECT_TRUE(std::all_of(heard.begin() + 8000, heard.end(), [](auto s) { return s == 0; }));
}

TEST(FileAudioEngine, TheRecordingMovesOnOnlyWhileCaptureListens) {
    test::TempDir dir;
    Samples recording = numberedAudio(8000);
    auto engine = makeFileAudioEngine(writeCaptureFile(dir, recording), "");
    ASSERT_TRUE(engine);
    auto queue = std::make_unique<CaptureQueue>();

    ASSERT_TRUE(engine->openCapture("", *queue));
    auto first = drainUntil(*queue, samplesAtLeast(1200));
    engine->closeCapture();
    append(first, drainNow(*queue));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(queue->empty());  // nothing after close

    ASSERT_TRUE(engine->openCapture("", *queue));
    auto second = drainUntil(*queue, samplesAtLeast(1200));
    engine->stopAll();

    // The second opening goes on where the first stopped, less the part of a chunk that was
    // still gathering when capture closed; the 300 ms in between were not played.
    Samples before = samplesOf(first);
    Samples after = samplesOf(second);
    ASSERT_TRUE(std::equal(before.begin(), before.end(), recording.begin()));
    auto resumed = std::search(recording.begin(), recording.end(), after.begin(), after.end());
    ASSERT_NE(resumed, recording.end());
    std::size_t skipped = static_cast<std::size_t>(resumed - recording.begin()) - before.size();
    EXPECT_LT(skipped, DeviceAudioEngine::kLegacyChunkSamples);
}

TEST(FileAudioEngine, EchoCancellingCaptureHandsOverTwentyMillisecondChunks) {
    test::TempDir dir;
    auto engine = makeFileAudioEngine(writeCaptureFile(dir, numberedAudio(8000)), "");
    ASSERT_TRUE(engine);
    auto queue = std::make_unique<CaptureQueue>();

    auto started = Clock::now();
    ASSERT_TRUE(engine->startEchoCancelling(*queue));
    auto chunks = drainUntil(*queue, [](const auto& c) { return c.size() >= 25; });
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    engine->stopEchoCancelling();
    engine->stopAll();

    ASSERT_EQ(chunks.size(), 25u);
    for (const CaptureBlock& c : chunks) EXPECT_EQ(c.byteCount, 320u);
    EXPECT_GT(seconds, 0.4);
}

// A recording as the microphone hears no room: nothing to cancel, so the echo-cancelling capture
// passes it on sample for sample (the canceller's noise suppression and gain would change it).
TEST(FileAudioEngine, EchoCancellingCaptureOfARecordingPassesItUntouched) {
    test::TempDir dir;
    const Samples recording = numberedAudio(8000);
    auto engine = makeFileAudioEngine(writeCaptureFile(dir, recording), "");
    ASSERT_TRUE(engine);
    auto queue = std::make_unique<CaptureQueue>();
    ASSERT_TRUE(engine->startEchoCancelling(*queue));
    auto chunks = drainUntil(*queue, samplesAtLeast(4000));
    engine->stopAll();
    Samples captured = samplesOf(chunks);
    ASSERT_GE(captured.size(), 4000u);
    EXPECT_TRUE(std::equal(captured.begin(), captured.begin() + 4000, recording.begin()));
}

struct Played {
    Samples samples;
    double seconds = 0;
};

// Plays `blocks` (already waiting in the ring) at `volume` for about `runFor`, and returns
// what the speaker recording holds.
Played playIntoFile(const std::vector<PlayoutBlock>& blocks, int volume,
                    std::chrono::milliseconds runFor) {
    test::TempDir dir;
    std::string path = dir.path() + "/speaker.wav";
    auto ring = std::make_unique<PlayoutRing>();
    for (const PlayoutBlock& b : blocks) EXPECT_TRUE(ring->push(b));
    auto engine = makeFileAudioEngine("", path);
    EXPECT_TRUE(engine);
    if (!engine) return {};
    auto started = Clock::now();
    EXPECT_TRUE(engine->startPlayback(*ring, volume));
    std::this_thread::sleep_for(runFor);
    engine->stopAll();
    Played played;
    played.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::string error;
    EXPECT_TRUE(readWavFile(path, played.samples, error)) << error;
    return played;
}

std::vector<PlayoutBlock> numberedBlocks(int count) {
    std::vector<PlayoutBlock> blocks(static_cast<std::size_t>(count));
    for (int b = 0; b < count; ++b) {
        blocks[b].byteCount = PlayoutBlock::kMaxBytes;
        for (std::size_t i = 0; i < kFrameSamples; ++i) {
            int value = 100 * b + static_cast<int>(i) + 1;
            blocks[b].samples[i] = static_cast<std::int16_t>(b % 2 ? -value : value);
        }
    }
    return blocks;
}

// Playback runs only while it is needed; the recording of the speaker keeps the time of the
// devices' first opening all the same, so a sound's place in it is its place in time: the
// stretches without a speaker are silence of their real length.
TEST(FileAudioEngine, TheSpeakerRecordingKeepsTimeWhileNoSpeakerPlays) {
    test::TempDir dir;
    const std::string path = dir.path() + "/speaker.wav";
    auto engine = makeFileAudioEngine(writeCaptureFile(dir, numberedAudio(8000)), path);
    ASSERT_TRUE(engine);
    auto queue = std::make_unique<CaptureQueue>();
    auto ring = std::make_unique<PlayoutRing>();
    auto started = Clock::now();
    ASSERT_TRUE(engine->openCapture("", *queue));  // the devices' time starts here
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const PlayoutBlock& b : numberedBlocks(5)) ASSERT_TRUE(ring->push(b));
    auto firstPlay = Clock::now();
    ASSERT_TRUE(engine->startPlayback(*ring, 0xFFFF));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    engine->stopPlayback();
    EXPECT_FALSE(engine->playing());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const PlayoutBlock& b : numberedBlocks(5)) ASSERT_TRUE(ring->push(b));
    auto secondPlay = Clock::now();
    ASSERT_TRUE(engine->startPlayback(*ring, 0xFFFF));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    engine->stopAll();
    auto at = [&](Clock::time_point t) {
        return std::chrono::duration<double>(t - started).count() * 8000;
    };

    Samples played;
    std::string error;
    ASSERT_TRUE(readWavFile(path, played, error)) << error;
    auto sound = [&](std::size_t from) {
        return static_cast<double>(std::find_if(played.begin() + static_cast<std::ptrdiff_t>(from),
                                                played.end(),
                                                [](std::int16_t s) { return s != 0; }) -
                                   played.begin());
    };
    // Each burst of sound starts where its playback began, give or take 40 ms.
    const double first = sound(0);
    EXPECT_NEAR(first, at(firstPlay), 320);
    const double second = sound(static_cast<std::size_t>(first) + 5 * kFrameSamples);
    EXPECT_NEAR(second, at(secondPlay), 320);
}

TEST(FileAudioEngine, TheSpeakerRecordingIsWhatWasPlayedThenSilenceInRealTime) {
    std::vector<PlayoutBlock> blocks = numberedBlocks(30);
    blocks[29].byteCount = 100;  // a short block is padded with silence
    Played played = playIntoFile(blocks, 0xFFFF, std::chrono::milliseconds(600));

    Samples expected;
    for (const PlayoutBlock& b : blocks) {
        expected.insert(expected.end(), b.samples.begin(), b.samples.begin() + b.byteCount / 2);
    }
    expected.resize(expected.size() + 30, 0);
    ASSERT_GE(played.samples.size(), expected.size() + 800);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.samples.begin()));
    EXPECT_TRUE(std::all_of(played.samples.begin() + static_cast<std::ptrdiff_t>(expected.size()),
                            played.samples.end(), [](auto s) { return s == 0; }));
    // Real time: no more sound than time went by (a loaded machine may give less).
    EXPECT_LE(static_cast<double>(played.samples.size()), played.seconds * 8000 + 800);
}

TEST(FileAudioEngine, ThePlaybackVolumeScalesWhatIsPlayed) {
    const std::vector<PlayoutBlock> blocks = numberedBlocks(5);
    for (int volume : {0xFFFF, 0x8000, 0x4000, 0}) {
        SCOPED_TRACE(volume);
        Played played = playIntoFile(blocks, volume, std::chrono::milliseconds(150));
        ASSERT_GE(played.samples.size(), 5 * kFrameSamples);
        for (std::size_t i = 0; i < 5 * kFrameSamples; ++i) {
            int original = blocks[i / kFrameSamples].samples[i % kFrameSamples];
            ASSERT_EQ(played.samples[i], original * volume / 0xFFFF) << i;
        }
    }
}

TEST(FileAudioEngine, FilesThatCannotServeAreRefusedWithTheReason) {
    test::TempDir dir;
    std::string stereo = dir.path() + "/stereo.wav";
    {
        std::ofstream out(stereo, std::ios::binary);
        const unsigned char header[] = {'R', 'I', 'F',  'F',  36,  0,   0,   0,    'W', 'A', 'V',
                                        'E', 'f', 'm',  't',  ' ', 16,  0,   0,    0,   1,   0,
                                        2,   0,   0x40, 0x1F, 0,   0,   0,   0x7D, 0,   0,   4,
                                        0,   16,  0,    'd',  'a', 't', 'a', 0,    0,   0,   0};
        out.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    std::string error;
    EXPECT_FALSE(openFileAudioEngine(stereo, "", error));
    EXPECT_NE(error.find("2 channel"), std::string::npos) << error;
    EXPECT_FALSE(openFileAudioEngine(dir.path() + "/missing.wav", "", error));
    EXPECT_FALSE(openFileAudioEngine("", dir.path() + "/no/such/dir/out.wav", error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    EXPECT_EQ(makeFileAudioEngine(stereo, ""), nullptr);
}

TEST(NullAudioEngine, CapturesSilenceAndDrainsPlaybackInRealTime) {
    auto engine = makeNullAudioEngine();
    auto queue = std::make_unique<CaptureQueue>();
    auto ring = std::make_unique<PlayoutRing>();
    for (const PlayoutBlock& b : numberedBlocks(20)) ASSERT_TRUE(ring->push(b));

    ASSERT_TRUE(engine->startPlayback(*ring, 0xFFFF));
    ASSERT_TRUE(engine->openCapture("", *queue));
    auto started = Clock::now();
    auto chunks = drainUntil(*queue, samplesAtLeast(2000));
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    auto giveUp = Clock::now() + kPatience;
    while (!ring->empty() && Clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    engine->stopAll();

    EXPECT_TRUE(ring->empty());
    Samples heard = samplesOf(chunks);
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](auto s) { return s == 0; }));
    EXPECT_GT(seconds, 0.15);
}

// The engine keeps the two capture paths from overlapping; should they overlap all the same,
// the queue still sees one producer at a time and whole chunks.
TEST(FileAudioEngine, OverlappingCapturePathsStillFeedTheQueueOneAtATime) {
    test::TempDir dir;
    auto engine = makeFileAudioEngine(writeCaptureFile(dir, numberedAudio(8000)), "");
    ASSERT_TRUE(engine);
    auto queue = std::make_unique<CaptureQueue>();
    auto ring = std::make_unique<PlayoutRing>();
    ASSERT_TRUE(engine->startPlayback(*ring, 0xFFFF));
    ASSERT_TRUE(engine->openCapture("", *queue));
    ASSERT_TRUE(engine->startEchoCancelling(*queue));

    auto chunks = drainUntil(*queue, samplesAtLeast(4000));
    engine->stopAll();
    append(chunks, drainNow(*queue));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    EXPECT_TRUE(queue->empty());  // every thread has ended
    bool sawLegacy = false;
    bool sawEcho = false;
    for (const CaptureBlock& c : chunks) {
        ASSERT_TRUE(c.byteCount == 800 || c.byteCount == 320) << c.byteCount;
        sawLegacy = sawLegacy || c.byteCount == 800;
        sawEcho = sawEcho || c.byteCount == 320;
    }
    EXPECT_TRUE(sawLegacy);
    EXPECT_TRUE(sawEcho);
}

}  // namespace
}  // namespace talvo
