// The volume files and the arithmetic between saved slider positions, mixer levels and the
// media path's own levels.
#include "engine/volume_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "engine/phone_engine.h"
#include "engine/volume_control.h"
#include "media/audio_engine.h"
#include "tests/support/engine_harness.h"
#include "tests/support/recording_screen.h"
#include "tests/support/sip_texts.h"
#include "tests/support/temp_dir.h"

namespace talvo {
namespace {

// Each setLineVolume call is kept in arrival order, so tests can check which mixer line was set,
// with what level, and how many times.
struct RecordingSink : VolumeSink {
    std::vector<std::pair<VolumeLine, int>> lines;
    void setLineVolume(VolumeLine line, int level) override { lines.emplace_back(line, level); }
};

// An audio backend that only notes the playback volumes it is given.
class PlaybackVolumes final : public AudioEngine {
  public:
    // The test reads `given` through copy() while the engine may be writing to it, so both sides
    // take the mutex.
    struct Levels {
        std::mutex mutex;
        std::vector<int> given;
        std::vector<int> copy() {
            std::lock_guard<std::mutex> guard(mutex);
            return given;
        }
    };
    // Only a reference is kept, so the Levels must outlive the backend. In VolumeControlTest,
    // `played` is declared before `engine` for this reason.
    explicit PlaybackVolumes(Levels& levels) : levels_(levels) {}
    // The starting volume is noted as well. That is why tests first measure the count at start,
    // and then count only later changes.
    bool startPlayback(PlayoutRing&, int volume) override {
        note(volume);
        return true;
    }
    void stopPlayback() override {}
    void setPlaybackVolume(int level) override { note(level); }
    // Capture and echo cancelling both report failure. These tests only watch playback volumes.
    bool openCapture(const std::string&, CaptureQueue&) override { return false; }
    void closeCapture() override {}
    bool startEchoCancelling(CaptureQueue&) override { return false; }
    void stopEchoCancelling() override {}
    void stopAll() override {}
    bool playing() const override { return true; }
    bool capturing() const override { return false; }

  private:
    void note(int level) {
        std::lock_guard<std::mutex> guard(levels_.mutex);
        levels_.given.push_back(level);
    }
    Levels& levels_;
};

// The files live in a temporary directory. content() returns "<missing>" for a file that does not
// exist, which tells it apart from an empty file.
class VolumeFilesTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    RecordFiles files{dir.prefix()};
    void save(const char* name, const std::string& bytes) {
        files.replaceWhole(name, bytes.data(), bytes.size());
    }
    std::string content(const char* name) {
        auto bytes = files.readWhole(name);
        return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
    }
};

// The parser takes the leading decimal number, skipping leading spaces and stopping at the first
// non-digit. For example, "12ab" gives 12. No digits, or a minus sign, gives 0, and a very large
// number is held to 1000000.
TEST(SavedPositionTest, LeadingNumberOfTheFile) {
    struct Case {
        std::string bytes;
        int position;
    };
    const Case cases[] = {
        {std::string("50\0\0", 4), 50},
        {std::string("7\0xy", 4), 7},
        {"100\0", 100},
        {"", 0},
        {"abc", 0},
        {" 42", 42},
        {"-5", 0},
        {"12ab", 12},
        {"99999999999999999999", 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(parseSavedPosition(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                     c.bytes.size()),
                  c.position);
    }
}

// A saved 0 means no saved position, so the default level is used. For other values, 50 gives
// 33422 (51% of 65535, truncated), and positionOfLevel turns 33422 back into 50. From 99 upward
// the level is held at 65535, which shows as 100.
TEST(StartupLevelTest, SavedPositionsComeBackThroughTheMixerLevel) {
    struct Case {
        int saved;
        int defaultLevel;
        int level;
        int shown;
    };
    const Case cases[] = {
        {0, kDefaultMicLevel, 49806, 75},        {0, kDefaultSpeakerLevel, 59636, 90},
        {50, kDefaultMicLevel, 33422, 50},       {1, kDefaultMicLevel, 1310, 1},
        {98, kDefaultMicLevel, 64879, 98},       {99, kDefaultMicLevel, 65535, 100},
        {100, kDefaultSpeakerLevel, 65535, 100}, {1000000, kDefaultMicLevel, 65535, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        EXPECT_EQ(startupLevel(c.saved, c.defaultLevel), c.level);
        EXPECT_EQ(positionOfLevel(startupLevel(c.saved, c.defaultLevel)), c.shown);
    }
    // levelOfPosition(50) gives 32767, which is 50% of 65535 truncated, not the 33422 that
    // startupLevel gives for a saved 50.
    EXPECT_EQ(levelOfPosition(50), 32767);
    EXPECT_EQ(levelOfPosition(100), 65535);
    EXPECT_EQ(levelOfPosition(0), 0);
}

// Each file holds the number's digits padded with NULs to four bytes. A file that does not exist
// reads as 0.
TEST_F(VolumeFilesTest, PositionsAreSavedAsFourBytesWithTheirTerminator) {
    ASSERT_TRUE(writeSavedPosition(files, kMicVolumeFile, 75));
    ASSERT_TRUE(writeSavedPosition(files, kSpeakerVolumeFile, 100));
    EXPECT_EQ(content(kMicVolumeFile), std::string("75\0\0", 4));
    EXPECT_EQ(content(kSpeakerVolumeFile), std::string("100\0", 4));
    EXPECT_EQ(readSavedPosition(files, kMicVolumeFile), 75);
    EXPECT_EQ(readSavedPosition(files, kSpeakerVolumeFile), 100);
    EXPECT_EQ(readSavedPosition(files, "MISSING"), 0);
}

// With no saved choice, the input name is empty. A name longer than kDeviceNameBytes comes back
// cut to that length. An empty name is written as an empty file, not left missing.
TEST_F(VolumeFilesTest, DeviceNamesAreWholeFilesWithoutTerminator) {
    EXPECT_EQ(readDeviceChoice(files).input, "");
    ASSERT_TRUE(saveDeviceChoice(files, {"USB Audio", "Speakers (HD Audio)"}));
    EXPECT_EQ(content(kAudioInputFile), "USB Audio");
    EXPECT_EQ(content(kAudioOutputFile), "Speakers (HD Audio)");
    AudioDeviceChoice back = readDeviceChoice(files);
    EXPECT_EQ(back.input, "USB Audio");
    EXPECT_EQ(back.output, "Speakers (HD Audio)");

    saveDeviceChoice(files, {std::string(200, 'x'), ""});
    EXPECT_EQ(readDeviceChoice(files).input, std::string(kDeviceNameBytes, 'x'));
    EXPECT_EQ(content(kAudioOutputFile), "");
}

class VolumeControlTest : public VolumeFilesTest {
  protected:
    void SetUp() override {
        // Every playback volume the engine gives to this backend lands in `played`.
        engine.configureAudio(std::make_unique<PlaybackVolumes>(played), 1, "", {});
    }
    test::RecordingScreen screen;
    PlaybackVolumes::Levels played;  // every volume the audio backend's playback was given
    PhoneEngine engine{test::testDeployment({test::kLoopback, 9}), files, screen};
    RecordingSink sink;
};

// The mic line follows the saved 50, giving 33422. With no speaker file, the speaker line gets its
// default 59636, shown as 90. The engine's micGain (90) and speakerVolume (58981) do not follow
// the saved mic position here.
TEST_F(VolumeControlTest, StartUpSetsTheLinesAndFixedMediaLevels) {
    save(kMicVolumeFile, std::string("50\0\0", 4));
    SliderPositions shown = applyStartupVolumes(engine, sink, files);
    EXPECT_EQ(shown.microphone, 50);
    EXPECT_EQ(shown.speaker, 90);  // no speaker file
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[0], std::make_pair(VolumeLine::Microphone, 33422));
    EXPECT_EQ(sink.lines[1], std::make_pair(VolumeLine::Speaker, 59636));
    EXPECT_EQ(engine.snapshot().micGain, 90);
    EXPECT_EQ(engine.snapshot().speakerVolume, 58981);
}

// With no call, a speaker move changes only the engine's speakerVolume and the mixer line;
// playback is not touched. During a call or while an offered call rings, the new level also goes
// to playback. For example, 100 gives 65535 and 10 gives 6553. Repeating the same position calls
// neither the playback nor the sink again, so the sink's count stays at 3.
TEST(VolumeDuringCallsTest, SpeakerMovesReachTheAudioBackendOnlyWhileACallsSoundPlays) {
    PlaybackVolumes::Levels played;
    test::EngineHarness h;
    h.audio = std::make_unique<PlaybackVolumes>(played);
    ASSERT_TRUE(h.startRegistered());
    const std::size_t atStart = played.copy().size();  // the playback's own start
    RecordingSink sink;
    applySpeakerPosition(*h.engine, sink, 50);
    EXPECT_EQ(h.engine->snapshot().speakerVolume, 32767);
    EXPECT_EQ(played.copy().size(), atStart);
    EXPECT_EQ(sink.lines.back(), std::make_pair(VolumeLine::Speaker, 32767));

    // A call's sound plays: the new level goes to the playback at once.
    ASSERT_EQ(h.engine->dial("1002"), DialResult::Sent);
    auto invite = h.sipSwitch.receiveStarting("INVITE ");
    ASSERT_TRUE(invite);
    h.sipSwitch.send(invite->from,
                     test::withBody(test::answerTo(*invite, "200 OK"), test::kPeerSdp));
    ASSERT_TRUE(h.screen.waitFor("status: Connected"));
    applySpeakerPosition(*h.engine, sink, 100);
    EXPECT_EQ(played.copy().back(), 65535);
    applySpeakerPosition(*h.engine, sink, 100);  // unchanged: playback left alone
    EXPECT_EQ(played.copy().size(), atStart + 1);
    EXPECT_EQ(sink.lines.size(), 3u);
    h.engine->hangUp();

    // An offered call rings on this phone's speaker: the same.
    h.sipSwitch.send(h.phoneSip, test::incomingInvite("ringing-1"));
    ASSERT_TRUE(h.screen.waitFor("incoming: 1002"));
    applySpeakerPosition(*h.engine, sink, 10);
    EXPECT_EQ(played.copy().back(), 6553);
    EXPECT_EQ(h.engine->snapshot().speakerVolume, 6553);
}

// For 40, micGain takes the position as it is, while the line gets 40% of 65535 truncated: 26214.
TEST_F(VolumeControlTest, MicrophoneMoveSetsGainAndLine) {
    applyMicrophonePosition(engine, sink, 40);
    EXPECT_EQ(engine.snapshot().micGain, 40);
    EXPECT_EQ(sink.lines.back(), std::make_pair(VolumeLine::Microphone, 26214));
}

// Both positions are written in the same four-byte, NUL-padded form, for example "90\0\0".
TEST_F(VolumeControlTest, ExitSavesBothPositions) {
    saveSliderPositions(files, {75, 90});
    EXPECT_EQ(content(kMicVolumeFile), std::string("75\0\0", 4));
    EXPECT_EQ(content(kSpeakerVolumeFile), std::string("90\0\0", 4));
}

}  // namespace
}  // namespace talvo
