// The PortAudio backend on this machine's sound system.
//
// With a sound server (scripts/test.sh starts one whose only sink is a null sink), what the
// phone plays is captured again from the sink's monitor, so the whole device path is used:
// PortAudio -> ALSA's pulse plugin -> the sound server -> the monitor -> back the same way.
// The monitor is asked for by name, so on a desktop the sound goes to its real speaker.
//
// On a machine without sound devices or server (as bare build machines are) every start must
// fail quietly and at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/audio_engine.h"
#include "media/portaudio_device_catalogue.h"
#include "media/sound_resources.h"
#include "media/wav_file.h"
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

// Keeps a sound going; called over and over while the capture listens.
using KeepPlaying = std::function<void()>;

// One way the phone makes a sound: `reference` is what must be heard, `play` starts it.
struct SoundCase {
    std::string name;
    std::function<Samples()> reference;
    std::function<KeepPlaying(const Samples& sound, AudioEngine& engine, PlayoutRing& ring)> play;
};

class PortAudioThroughSoundServer : public ::testing::TestWithParam<SoundCase> {
  protected:
    void SetUp() override {
        if (!soundServerReachable()) {
            GTEST_SKIP() << "no sound server reachable (PULSE_SERVER or the user's own); "
                            "scripts/test.sh and scripts/sound-server.sh start one";
        }
        // The capture hears the default sink's monitor: what this test plays.
        ::setenv("PULSE_SOURCE", "@DEFAULT_MONITOR@", 1);
    }
};

// Plays the case's sound while the engine's capture listens; returns what it heard, from
// before the sound began to well after it ended.
Samples playAndCapture(const SoundCase& c, const Samples& sound) {
    auto engine = makePortAudioEngine();
    auto ring = std::make_unique<PlayoutRing>();
    auto queue = std::make_unique<CaptureQueue>();
    Samples heard;
    EXPECT_TRUE(engine->openCapture("", *queue));
    // The capture is running once its first chunk is there.
    CaptureBlock block;
    auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (!queue->pop(block) && Clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    KeepPlaying keepPlaying = c.play(sound, *engine, *ring);
    std::size_t wanted = sound.size() + 12000;  // the sound and 1.5 s for the round trip
    giveUp = Clock::now() + std::chrono::seconds(20);
    while (heard.size() < wanted && Clock::now() < giveUp) {
        keepPlaying();
        if (queue->pop(block)) {
            heard.insert(heard.end(), block.samples.begin(),
                         block.samples.begin() + block.byteCount / 2);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    keepPlaying = nullptr;
    engine->stopAll();
    return heard;
}

TEST_P(PortAudioThroughSoundServer, WhatIsPlayedIsHeardOnTheSinkMonitor) {
    const SoundCase& c = GetParam();
    Samples sound = c.reference();
    ASSERT_GT(sound.size(), 800u);
    Samples heard = playAndCapture(c, sound);
    ASSERT_GE(heard.size(), sound.size()) << "the capture stopped delivering";
    // The middle half of the sound, found anywhere in what was heard: the sound server
    // resamples both ways, so a faithful path gives nearly 1 and silence or noise about 0.
    std::size_t window = sound.size() / 2;
    EXPECT_GT(test::bestAlignedCorrelation(sound, heard, sound.size() / 4, window), 0.9);
}

Samples keyToneSamples(int sound) {
    Samples samples;
    std::string error;
    std::string path = soundsDirectory() + soundFileName(sound);
    EXPECT_TRUE(readWavFile(path, samples, error)) << error;
    return samples;
}

// Call audio: 10 ms frames through the playout ring, as decoded speech arrives.
KeepPlaying playThroughRing(const Samples& sound, AudioEngine& engine, PlayoutRing& ring) {
    EXPECT_TRUE(engine.startPlayback(ring, 0xFFFF));
    return [&sound, &ring, fed = std::size_t{0}]() mutable {
        while (fed + kFrameSamples <= sound.size()) {
            PlayoutBlock frame;
            frame.byteCount = kFrameSamples * 2;
            std::copy_n(sound.begin() + static_cast<std::ptrdiff_t>(fed), kFrameSamples,
                        frame.samples.begin());
            if (!ring.push(frame)) return;
            fed += kFrameSamples;
        }
    };
}

// The window's sounds, through the key-tone player's own output.
KeepPlaying playAsKeyTone(int sound) {
    auto player = std::make_shared<WavKeyTonePlayer>(soundsDirectory());
    player->play(sound);
    return [player] {};
}

INSTANTIATE_TEST_SUITE_P(
    PlaybackPaths, PortAudioThroughSoundServer,
    ::testing::Values(SoundCase{"CallAudioThroughThePlayoutRing",
                                [] { return test::speechLikeSignal(2.0); }, playThroughRing},
                      SoundCase{"DiallingToneFromTheKeyTonePlayer",
                                [] { return keyToneSamples(kCallSound); },
                                [](const Samples&, AudioEngine&, PlayoutRing&) {
                                    return playAsKeyTone(kCallSound);
                                }}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace talvo
