// The volume sliders of the handset: start positions from the saved files, what a released
// slider changes, and the files written at every exit.
#include <gtest/gtest.h>

#include <QSlider>
#include <cstring>
#include <mutex>

#include "engine/phone_engine.h"
#include "engine/volume_settings.h"
#include "tests/ui/support/window_harness.h"
#include "ui/handset_layout.h"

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
        EXPECT_EQ(h.window->engine().micGain, 90);
        EXPECT_EQ(h.window->engine().speakerVolume, 58981);
    }
}

TEST(VolumeSlidersTest, ReleasedSlidersSetTheEngineAndTheLines) {
    WindowHarness h;
    h.initialiseOffline();
    h.media.volume.lines.clear();
    release(slider(h, handset::kSpeakerSlider), 50);
    release(slider(h, handset::kMicSlider), 40);
    EXPECT_EQ(h.window->engine().speakerVolume, 32767);
    EXPECT_EQ(h.window->engine().micGain, 40);
    ASSERT_EQ(h.media.volume.lines.size(), 2u);
    EXPECT_EQ(h.media.volume.lines[0], std::make_pair(VolumeLine::Speaker, 32767));
    EXPECT_EQ(h.media.volume.lines[1], std::make_pair(VolumeLine::Microphone, 26214));

    // A step without dragging (keyboard, wheel) counts as soon as it is made.
    slider(h, handset::kMicSlider).triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(h.window->engine().micGain, 50);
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
