// What the device audio engine says about its devices: playback that could not start, a
// capture path that could not open, a microphone that fails while it runs, and a speaker
// whose write fails (as one does after an underrun) and is opened afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "media/clocked_audio_devices.h"
#include "media/device_audio_engine.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

// A microphone that hears `frames` frames of 10 ms, then fails for good.
class FailingMicrophone final : public MicrophoneInput {
  public:
    explicit FailingMicrophone(int frames) : left_(frames) {}
    bool read(std::int16_t* frame) override {
        if (left_-- <= 0) return false;
        std::this_thread::sleep_for(10ms);
        std::fill(frame, frame + kFrameSamples, std::int16_t{0});
        return true;
    }

  private:
    int left_;
};

// No speaker; a microphone that fails after `frames` frames, or none at all when negative.
class FailingDevices final : public AudioDevices {
  public:
    explicit FailingDevices(int frames) : frames_(frames) {}
    std::unique_ptr<MicrophoneInput> openMicrophone(const std::string&) override {
        if (frames_ < 0) return nullptr;
        return std::make_unique<FailingMicrophone>(frames_);
    }
    std::unique_ptr<SpeakerOutput> openSpeaker() override { return nullptr; }

  private:
    int frames_;
};

// Speakers that play in real time. The first one opened fails its writes after `failAfter`
// frames (as a write does after an underrun); later ones play on. At most `openable` open.
class StumblingSpeakers final : public AudioDevices {
  public:
    StumblingSpeakers(int failAfter, int openable) : failAfter_(failAfter), openable_(openable) {}
    std::unique_ptr<MicrophoneInput> openMicrophone(const std::string&) override { return nullptr; }
    std::unique_ptr<SpeakerOutput> openSpeaker() override {
        if (opened >= openable_) return nullptr;
        int frames = opened++ == 0 ? failAfter_ : 1 << 30;
        return std::make_unique<Speaker>(written, frames);
    }

    std::atomic<int> opened{0};
    std::atomic<int> written{0};

  private:
    class Speaker final : public SpeakerOutput {
      public:
        Speaker(std::atomic<int>& written, int frames) : written_(written), left_(frames) {}
        bool write(const std::int16_t*) override {
            if (left_-- <= 0) return false;
            std::this_thread::sleep_for(10ms);
            ++written_;
            return true;
        }

      private:
        std::atomic<int>& written_;
        int left_;
    };

    int failAfter_;
    int openable_;
};

bool becomesFalse(const std::function<bool()>& state) {
    for (int i = 0; i < 200 && state(); ++i) std::this_thread::sleep_for(10ms);
    return !state();
}

TEST(DeviceFailure, DevicesThatCannotOpenLeaveNothingPlayingOrCapturing) {
    DeviceAudioEngine engine(std::make_unique<FailingDevices>(-1));
    auto ring = std::make_unique<PlayoutRing>();
    auto queue = std::make_unique<CaptureQueue>();
    EXPECT_FALSE(engine.startPlayback(*ring, 0xFFFF));
    EXPECT_FALSE(engine.playing());
    EXPECT_FALSE(engine.openCapture("", *queue));
    EXPECT_FALSE(engine.capturing());
    EXPECT_FALSE(engine.startEchoCancelling(*queue));
    EXPECT_FALSE(engine.capturing());
}

TEST(DeviceFailure, AMicrophoneThatFailsEndsCapturing) {
    DeviceAudioEngine engine(std::make_unique<FailingDevices>(3));
    auto queue = std::make_unique<CaptureQueue>();
    ASSERT_TRUE(engine.openCapture("", *queue));
    EXPECT_TRUE(becomesFalse([&] { return engine.capturing(); }));
    ASSERT_TRUE(engine.startEchoCancelling(*queue));
    EXPECT_TRUE(becomesFalse([&] { return engine.capturing(); }));
    engine.stopAll();
}

TEST(DeviceFailure, ASpeakerWhoseWriteFailsIsOpenedAfreshAndPlaysOn) {
    auto owned = std::make_unique<StumblingSpeakers>(5, 2);
    StumblingSpeakers& speakers = *owned;
    DeviceAudioEngine engine(std::move(owned));
    auto ring = std::make_unique<PlayoutRing>();
    ASSERT_TRUE(engine.startPlayback(*ring, 0xFFFF));
    for (int i = 0; i < 100 && speakers.written < 30; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_GE(speakers.written, 30);
    EXPECT_EQ(speakers.opened, 2);
    EXPECT_TRUE(engine.playing());
    engine.stopAll();
}

TEST(DeviceFailure, ASpeakerThatCannotBeOpenedAgainLeavesNothingPlaying) {
    DeviceAudioEngine engine(std::make_unique<StumblingSpeakers>(5, 1));
    auto ring = std::make_unique<PlayoutRing>();
    ASSERT_TRUE(engine.startPlayback(*ring, 0xFFFF));
    EXPECT_TRUE(becomesFalse([&] { return engine.playing(); }));
    // The next call tries the device again.
    engine.stopAll();
}

TEST(DeviceFailure, WorkingDevicesPlayAndCaptureUntilStopped) {
    auto engine = makeNullAudioEngine();
    auto ring = std::make_unique<PlayoutRing>();
    auto queue = std::make_unique<CaptureQueue>();
    EXPECT_FALSE(engine->playing());
    EXPECT_FALSE(engine->capturing());
    ASSERT_TRUE(engine->startPlayback(*ring, 0xFFFF));
    EXPECT_TRUE(engine->playing());
    ASSERT_TRUE(engine->openCapture("", *queue));
    EXPECT_TRUE(engine->capturing());
    engine->closeCapture();
    EXPECT_FALSE(engine->capturing());
    ASSERT_TRUE(engine->startEchoCancelling(*queue));
    EXPECT_TRUE(engine->capturing());
    engine->stopAll();
    EXPECT_FALSE(engine->capturing());
    EXPECT_FALSE(engine->playing());
}

}  // namespace
}  // namespace talvo
