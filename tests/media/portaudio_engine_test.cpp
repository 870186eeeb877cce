// The PortAudio backend on this machine's sound system.
//
// With a sound server (scripts/test.sh starts one whose only sink is a null sink), what the
// phone plays is captured again from the sink's monitor, so the whole device path is used:
// PortAudio -> ALSA's pulse plugin -> the sound server -> the monitor -> back the same way.
// The monitor is asked for by name, so on a desktop the test is heard on its speaker.
//
// On a machine without sound devices or server (as bare build machines are) every start must
// fail quietly and at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/audio_engine.h"
#include "media/portaudio_device_catalogue.h"
#include "media/sound_resources.h"
#include "media/wav_key_tone_player.h"
#include "tests/support/audio_compare.h"

namespace talvo {
namespace {

using Clock = std::chrono::steady_clock;
using Samples = std::vector<std::int16_t>;

bool noSoundDevices() {
    PortAudioDeviceCatalogue catalogue;
    return catalogue.captureDevices() == std::vector<std::string>{"default"} &&
           catalogue.playbackDevices() == std::vector<std::string>{"default"};
}

// Whether the sound server the environment names (PULSE_SERVER, else the user's own) answers.
bool soundServerReachable() {
    return std::system("pactl info >/dev/null 2>&1") == 0;
}

std::string soundsDirectory() {
    return std::string(TALVO_SOURCE_DIR) + "/resources/sounds/";
}

TEST(PortAudioEngine, WithoutDevicesEveryStartFailsQuietly) {
    if (!noSoundDevices()) GTEST_SKIP() << "this machine has sound devices";
    auto engine = makePortAudioEngine();
    auto ring = std::make_unique<PlayoutRing>();
    auto queue = std::make_unique<CaptureQueue>();
    EXPECT_FALSE(engine->startPlayback(*ring, 0xFFFF));
    EXPECT_FALSE(engine->openCapture("USB Audio", *queue));
    EXPECT_FALSE(engine->openCapture("", *queue));
    EXPECT_FALSE(engine->startEchoCancelling(*queue));
    engine->setPlaybackVolume(0x8000);
    engine->stopEchoCancelling();
    engine->closeCapture();
    engine->stopAll();
    EXPECT_TRUE(queue->empty());
}

TEST(PortAudioEngine, WithoutDevicesKeyTonesPlayNothingAndNeverBlock) {
    if (!noSoundDevices()) GTEST_SKIP() << "this machine has sound devices";
    WavKeyTonePlayer player(soundsDirectory());
    EXPECT_TRUE(player.has(kCallSound));
    for (int sound = kFirstToneSound; sound <= kLastToneSound; ++sound) player.play(sound);
}

// Call audio as the phone plays it: decoded speech put into the playout ring a 10 ms frame at
// a time as it arrives, while the capture listens on the sink's monitor.
TEST(PortAudioThroughSoundServer, CallAudioPlayedIsHeardOnTheSinkMonitor) {
    if (!soundServerReachable()) {
        GTEST_SKIP() << "no sound server reachable (PULSE_SERVER or the user's own); "
                        "scripts/test.sh and scripts/sound-server.sh start one";
    }
    // The capture hears the default sink's monitor: what this test plays.
    ::setenv("PULSE_SOURCE", "@DEFAULT_MONITOR@", 1);
    // The phone asks for 40 ms of buffering. On a busy machine (a sanitizer build beside
    // another) the sound server's plugin underruns so short a buffer now and then, and the
    // speaker is opened afresh, leaving a gap; this test gives the server room so that it
    // checks the path itself rather than the machine's load.
    ::setenv("PULSE_LATENCY_MSEC", "120", 1);
    Samples sound = test::speechLikeSignal(1.5);
    auto engine = makePortAudioEngine();
    auto ring = std::make_unique<PlayoutRing>();
    auto queue = std::make_unique<CaptureQueue>();
    ASSERT_TRUE(engine->openCapture("", *queue));
    // The capture is running once its first chunk is there.
    CaptureBlock block;
    auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (!queue->pop(block) && Clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(engine->startPlayback(*ring, 0xFFFF));

    Samples heard;
    std::size_t fed = 0;
    auto started = Clock::now();
    // The sound and three seconds more for the round trip through the server.
    auto end = started + std::chrono::milliseconds(sound.size() / 8 + 3000);
    while (Clock::now() < end) {
        auto due = started + std::chrono::milliseconds(fed / 8);
        if (fed + kFrameSamples <= sound.size() && Clock::now() >= due) {
            PlayoutBlock frame;
            frame.byteCount = kFrameSamples * 2;
            std::copy_n(sound.begin() + static_cast<std::ptrdiff_t>(fed), kFrameSamples,
                        frame.samples.begin());
            if (ring->push(frame)) fed += kFrameSamples;
        }
        while (queue->pop(block)) {
            heard.insert(heard.end(), block.samples.begin(),
                         block.samples.begin() + block.byteCount / 2);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    engine->stopAll();

    ASSERT_GE(heard.size(), sound.size()) << "the capture stopped delivering";
    int loudest = 0;
    for (std::int16_t sample : heard) loudest = std::max(loudest, std::abs(int{sample}));
    // One syllable of the sound (150 ms from its start), found anywhere in what was heard:
    // the sound server resamples both ways, so a faithful path gives nearly 1 and silence or
    // noise about 0. The best syllable counts, as a slow machine (the sanitizer builds) may
    // leave gaps in the rest.
    double best = 0;
    for (std::size_t start = 160; start + 1200 <= sound.size(); start += 2080)
        best = std::max(best, test::bestAlignedCorrelation(sound, heard, start, 1200));
    EXPECT_GT(best, 0.8) << heard.size() << " samples heard, the loudest " << loudest;
}

}  // namespace
}  // namespace talvo
