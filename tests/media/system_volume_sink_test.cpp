/*
 * Tests SystemVolumeSink, which hands a speaker or microphone level to its LineVolumeControl
 * mixers in turn, and the helpers that turn a level into a fraction or into a mixer's integer
 * range. The first test points the real sound-server and sound-card controls at nothing. The
 * second uses FakeMixer to record which mixers are asked and in what order. The third checks the
 * level conversions at the edges of their range.
 */
#include "media/system_volume_sink.h"

#include <gtest/gtest.h>

#include <chrono>

#include "media/line_volume.h"

namespace talvo {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<SoundCard> noCards() {
    return {};
}

// Neither a sound server nor a sound card: every level is quietly dropped, and quickly.
TEST(SystemVolumeSink, WithNeitherSoundServerNorSoundCardNothingIsSetAndNothingWaits) {
    auto pulse =
        makePulseLineVolume("unix:/nonexistent/talvo-test-server", std::chrono::seconds(2));
    // A card list that is always empty.
    auto alsa = makeAlsaLineVolume(noCards);
    auto started = Clock::now();
    EXPECT_FALSE(pulse->setSpeaker(0x8000));
    EXPECT_FALSE(pulse->setMicrophone(0x8000, "USB Audio"));
    EXPECT_FALSE(alsa->setSpeaker(0x8000));
    EXPECT_FALSE(alsa->setMicrophone(0x8000, "USB Audio"));

    std::vector<std::unique_ptr<LineVolumeControl>> mixers;
    mixers.push_back(std::move(pulse));
    mixers.push_back(std::move(alsa));
    int asked = 0;
    // The callback counts its calls and gives the capture device name that each mixer's
    // setMicrophone receives.
    SystemVolumeSink sink([&] { return ++asked, std::string("USB Audio"); }, std::move(mixers));
    // 0xFFFF is the top of the range and 66190 lies above it; both must go through without fault.
    for (int level : {0, 0x8000, 0xFFFF, 66190}) {
        sink.setLineVolume(VolumeLine::Speaker, level);
        sink.setLineVolume(VolumeLine::Microphone, level);
    }
    EXPECT_EQ(asked, 4);  // the capture device's name is read afresh for each microphone level
    // Eight levels went to an unreachable server with a two-second limit, yet the whole run must
    // end within ten seconds.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
}

// A mixer that records what it is given, present or not.
class FakeMixer final : public LineVolumeControl {
  public:
    // present decides what every setter returns. log is held by reference, so it must outlive the
    // mixer.
    FakeMixer(bool present, std::vector<std::string>& log, std::string name)
        : present_(present), log_(log), name_(std::move(name)) {}
    bool setSpeaker(int level) override {
        log_.push_back(name_ + " speaker " + std::to_string(level));
        // Returning false tells the sink this sound system is absent, so the sink asks the next
        // mixer.
        return present_;
    }
    bool setMicrophone(int level, const std::string& device) override {
        log_.push_back(name_ + " microphone " + std::to_string(level) + " " + device);
        return present_;
    }

  private:
    bool present_;
    std::vector<std::string>& log_;
    std::string name_;
};

TEST(SystemVolumeSink, TheFirstSoundSystemThatIsThereTakesTheLevel) {
    std::vector<std::string> log;
    std::vector<std::unique_ptr<LineVolumeControl>> mixers;
    mixers.push_back(std::make_unique<FakeMixer>(false, log, "server"));
    mixers.push_back(std::make_unique<FakeMixer>(true, log, "cards"));
    mixers.push_back(std::make_unique<FakeMixer>(true, log, "never"));
    SystemVolumeSink sink([] { return std::string("USB Audio"); }, std::move(mixers));

    sink.setLineVolume(VolumeLine::Speaker, 100);
    sink.setLineVolume(VolumeLine::Microphone, 200);
    // For each line alike, the absent server is asked first, the cards take the level, and the
    // third mixer is never asked.
    EXPECT_EQ(log, (std::vector<std::string>{"server speaker 100", "cards speaker 100",
                                             "server microphone 200 USB Audio",
                                             "cards microphone 200 USB Audio"}));
}

TEST(LineVolume, LevelsBecomeFractionsAndMixerValues) {
    const struct {
        int level;
        double speaker;
        double microphone;
    } cases[] = {
        {0, 0.01, 0.0},                 // the speaker never quite mutes, as the slider's 0 does not
        {32767, 0.5, 32767 / 65535.0},  // slider at 50
        {0xFFFF, 1.0, 1.0},             // slider at 100 would give 1.01: held to full
        {66190, 1.0, 1.0},              // a saved 100 comes back above the range
        {-5, 0.01, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(speakerFraction(c.level), c.speaker) << c.level;
        EXPECT_DOUBLE_EQ(microphoneFraction(c.level), c.microphone) << c.level;
    }
    // mixerValue spreads the level range over [min, max]: 0xFFFF gives the top, 31, and 0 gives
    // the bottom, -6000.
    EXPECT_EQ(mixerValue(0xFFFF, 0, 31), 31);
    EXPECT_EQ(mixerValue(0, -6000, 0), -6000);
    // 0x8000 is 32768/65535 of the way, just over half, which gives 50 of 100.
    EXPECT_EQ(mixerValue(0x8000, 0, 100), 50);
    // A level above 0xFFFF is held to the maximum.
    EXPECT_EQ(mixerValue(70000, 0, 100), 100);
}

}  // namespace
}  // namespace talvo
