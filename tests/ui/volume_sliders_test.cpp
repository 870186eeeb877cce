// The volume sliders of the handset: start positions from the saved files, what a released
// slider changes (the system lines and what the speaker plays), and the files written at every
// exit.
#include <gtest/gtest.h>

#include <QSlider>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/phone_engine.h"
#include "engine/volume_settings.h"
#include "media/device_audio_engine.h"
#include "media/frame_clock.h"
#include "media/g729_codec.h"
#include "tests/support/sip_texts.h"
#include "tests/ui/support/ui_app.h"
#include "tests/ui/support/window_harness.h"
#include "ui/handset_layout.h"
#include "ui/incoming_call_prompt.h"

namespace talvo {
namespace {

using test::WindowHarness;

QSlider& slider(WindowHarness& h, int id) {
    return *qobject_cast<QSlider*>(h.window->control(id));
}

void release(QSlider& s, int position) {
    s.setSliderDown(true);
    s.setValue(position);
    s.setSliderDown(false);
}

TEST(VolumeSlidersTest, StartPositionsComeFromTheSavedFiles) {
    struct Case {
        const char* mic;  // nullptr: no file
        const char* speaker;
        int micShown, speakerShown;
        int micLevel, speakerLevel;
    };
    const Case cases[] = {
        {nullptr, nullptr, 75, 90, 49806, 59636},
        {"50", "0", 50, 90, 33422, 59636},
        {"1", "98", 1, 98, 1310, 64879},
        {"99", "100", 100, 100, 65535, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.micShown);
        WindowHarness h;
        if (c.mic) h.files.replaceWhole(kMicVolumeFile, c.mic, std::strlen(c.mic) + 1);
        if (c.speaker)
            h.files.replaceWhole(kSpeakerVolumeFile, c.speaker, std::strlen(c.speaker) + 1);
        h.initialiseOffline();
        EXPECT_EQ(slider(h, handset::kMicSlider).value(), c.micShown);
        EXPECT_EQ(slider(h, handset::kSpeakerSlider).value(), c.speakerShown);
        ASSERT_EQ(h.media.volume.lines.size(), 2u);
        EXPECT_EQ(h.media.volume.lines[0], std::make_pair(VolumeLine::Microphone, c.micLevel));
        EXPECT_EQ(h.media.volume.lines[1], std::make_pair(VolumeLine::Speaker, c.speakerLevel));
        // The media path starts at its own fixed levels whatever the sliders show.
        EXPECT_EQ(h.window->engine().snapshot().micGain, 90);
        EXPECT_EQ(h.window->engine().snapshot().speakerVolume, 58981);
    }
}

TEST(VolumeSlidersTest, ReleasedSlidersSetTheEngineAndTheLines) {
    WindowHarness h;
    h.initialiseOffline();
    h.media.volume.lines.clear();
    release(slider(h, handset::kSpeakerSlider), 50);
    release(slider(h, handset::kMicSlider), 40);
    EXPECT_EQ(h.window->engine().snapshot().speakerVolume, 32767);
    EXPECT_EQ(h.window->engine().snapshot().micGain, 40);
    ASSERT_EQ(h.media.volume.lines.size(), 2u);
    EXPECT_EQ(h.media.volume.lines[0], std::make_pair(VolumeLine::Speaker, 32767));
    EXPECT_EQ(h.media.volume.lines[1], std::make_pair(VolumeLine::Microphone, 26214));

    // A step without dragging (keyboard, wheel) counts as soon as it is made.
    slider(h, handset::kMicSlider).triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(h.window->engine().snapshot().micGain, 50);
}

// What the speaker was given, 10 ms at a time in real time; no microphone at all.
class RecordingSpeaker {
  public:
    std::size_t size() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return samples_.size();
    }
    // Root mean square of the samples from `from` on.
    double level(std::size_t from) const {
        std::lock_guard<std::mutex> guard(mutex_);
        double sum = 0;
        for (std::size_t i = from; i < samples_.size(); ++i) sum += samples_[i] * samples_[i];
        return from < samples_.size() ? std::sqrt(sum / double(samples_.size() - from)) : 0;
    }
    std::unique_ptr<AudioDevices> devices() { return std::make_unique<Devices>(*this); }

  private:
    struct Speaker : SpeakerOutput {
        explicit Speaker(RecordingSpeaker& to) : to_(to) {}
        bool write(const std::int16_t* frame) override {
            clock_.waitNextStep();
            std::lock_guard<std::mutex> guard(to_.mutex_);
            to_.samples_.insert(to_.samples_.end(), frame, frame + kFrameSamples);
            return true;
        }
        RecordingSpeaker& to_;
        FrameClock clock_{std::chrono::milliseconds(10)};
    };
    struct Devices : AudioDevices {
        explicit Devices(RecordingSpeaker& to) : to_(to) {}
        std::unique_ptr<MicrophoneInput> openMicrophone(const std::string&) override {
            return nullptr;
        }
        std::unique_ptr<SpeakerOutput> openSpeaker() override {
            return std::make_unique<Speaker>(to_);
        }
        RecordingSpeaker& to_;
    };

    mutable std::mutex mutex_;
    std::vector<std::int16_t> samples_;
};

// A second of a steady 400 Hz tone as G.729 frames, for the ring the user hears.
std::vector<std::uint8_t> toneFrames() {
    G729Encoder encoder;
    std::vector<std::uint8_t> frames;
    std::int16_t samples[kFrameSamples];
    for (std::size_t f = 0; f < 100; ++f) {
        for (std::size_t i = 0; i < kFrameSamples; ++i) {
            double t = double(f * kFrameSamples + i) / 8000.0;
            samples[i] = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 400 * t));
        }
        std::uint8_t frame[kSpeechFrameBytes];
        encoder.encodeFrame(samples, frame);
        frames.insert(frames.end(), frame, frame + kSpeechFrameBytes);
    }
    return frames;
}

TEST(VolumeSlidersTest, TheSpeakerSliderChangesWhatTheSpeakerPlaysWhileACallRings) {
    using namespace std::chrono_literals;
    RecordingSpeaker speaker;
    WindowHarness h;
    h.window->engine().configureAudio(std::make_unique<DeviceAudioEngine>(speaker.devices()), 1, "",
                                      toneFrames());
    ASSERT_TRUE(h.startRegistered());
    h.sipSwitch.send(h.phoneSip, test::incomingInvite("call-ring"));
    ASSERT_TRUE(test::waitUntil([&] { return h.window->incomingCall().dialog() != nullptr; }));

    // The ring plays at the level the media path starts with.
    ASSERT_TRUE(test::waitUntil([&] { return speaker.level(0) > 1000; }));
    std::size_t ringing = speaker.size();
    std::this_thread::sleep_for(300ms);
    double before = speaker.level(ringing);

    release(slider(h, handset::kSpeakerSlider), 10);
    // A frame or two may already have been taken at the old level.
    std::size_t moved = speaker.size() + 3 * kFrameSamples;
    std::this_thread::sleep_for(400ms);
    ASSERT_GT(speaker.size(), moved + 20 * kFrameSamples);
    double after = speaker.level(moved);

    // 58981 -> 6553 of 65535: a ninth of the level.
    EXPECT_NEAR(after / before, 6553.0 / 58981.0, 0.03) << before << " -> " << after;
    h.window->incomingCall().dialog()->reject();
    test::settle();
}

TEST(VolumeSlidersTest, EveryExitWritesBothPositions) {
    WindowHarness h;
    h.initialiseOffline();
    h.window->exitPhone();
    EXPECT_EQ(h.exitCode, 1);
    EXPECT_EQ(h.fileText(kMicVolumeFile), std::string("75\0\0", 4));
    EXPECT_EQ(h.fileText(kSpeakerVolumeFile), std::string("90\0\0", 4));

    WindowHarness moved;
    moved.initialiseOffline();
    release(slider(moved, handset::kSpeakerSlider), 100);
    moved.window->exitPhone();
    EXPECT_EQ(moved.fileText(kSpeakerVolumeFile), std::string("100\0", 4));
}

}  // namespace
}  // namespace talvo
