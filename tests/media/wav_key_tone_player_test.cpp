/*
 * Drives WavKeyTonePlayer through FakeDevices, whose speaker appends each frame it gets to a
 * shared Recording. The test thread waits on the Recording's condition variable until the samples
 * reach some state, then compares them with asPlayed, the file's samples padded to whole frames.
 * The Recording can pace each write or block writes outright. That shows whether play waits for
 * the device and whether a new sound cuts off the one playing. Its open count shows how often the
 * speaker was opened.
 */
#include "media/wav_key_tone_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "media/wav_file.h"

namespace talvo {
namespace {

using Clock = std::chrono::steady_clock;
using Samples = std::vector<std::int16_t>;

const std::string kSounds = std::string(TALVO_SOURCE_DIR) + "/resources/sounds/";

// What the fake speakers played, shared with the test.
struct Recording {
    // Guards every field. FakeSpeaker and FakeDevices notify changed after each change they make.
    std::mutex mutex;
    std::condition_variable changed;
    Samples samples;
    int opened = 0;
    std::chrono::milliseconds perFrame{0};  // a device's pace
    bool blocked = false;                   // writes wait while set

    Samples snapshot() {
        std::lock_guard<std::mutex> guard(mutex);
        // Copies under the lock, so the test can compare while the player goes on writing.
        return samples;
    }
    template <typename Done>
    bool waitFor(Done done) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate runs under the lock. It returns false after 20 s, so a stuck player fails
        // the test instead of hanging it.
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return done(*this); });
    }
};

class FakeSpeaker final : public SpeakerOutput {
  public:
    explicit FakeSpeaker(Recording& r) : r_(r) {}
    bool write(const std::int16_t* frame) override {
        std::unique_lock<std::mutex> lock(r_.mutex);
        // While blocked, the player's write waits here, so the player thread makes no progress.
        r_.changed.wait(lock, [&] { return !r_.blocked; });
        r_.samples.insert(r_.samples.end(), frame, frame + kFrameSamples);
        auto pace = r_.perFrame;
        // The lock is released before the pacing sleep, so the test can read samples in the
        // meantime.
        lock.unlock();
        r_.changed.notify_all();
        std::this_thread::sleep_for(pace);
        return true;
    }

  private:
    Recording& r_;
};

class FakeDevices final : public AudioDevices {
  public:
    FakeDevices(Recording& r, bool haveSpeaker) : r_(r), haveSpeaker_(haveSpeaker) {}
    // No microphone: these tests only play.
    std::unique_ptr<MicrophoneInput> openMicrophone(const std::string&) override { return nullptr; }
    std::unique_ptr<SpeakerOutput> openSpeaker() override {
        {
            std::lock_guard<std::mutex> guard(r_.mutex);
            // Counted even when no speaker is handed back.
            ++r_.opened;
        }
        r_.changed.notify_all();
        if (!haveSpeaker_) return nullptr;
        return std::make_unique<FakeSpeaker>(r_);
    }

  private:
    Recording& r_;
    bool haveSpeaker_;
};

// A tone as played: whole frames, the last padded with silence.
Samples asPlayed(int sound) {
    Samples s;
    std::string error;
    EXPECT_TRUE(readWavFile(kSounds + soundFileName(sound), s, error)) << error;
    // Rounds up to a whole number of kFrameSamples, filling the gap with zeros.
    s.resize((s.size() + kFrameSamples - 1) / kFrameSamples * kFrameSamples, 0);
    return s;
}

TEST(WavKeyTonePlayer, PlaysTheSoundOfTheNumberOnTheSpeaker) {
    Recording r;
    WavKeyTonePlayer player(kSounds, std::make_unique<FakeDevices>(r, true));
    Samples expected = asPlayed(208);
    player.play(208);
    ASSERT_TRUE(r.waitFor([&](Recording& x) { return x.samples.size() >= expected.size(); }));
    // Any frames beyond the tone would arrive during this pause and break the exact comparison.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(r.snapshot(), expected);
}

TEST(WavKeyTonePlayer, NumbersWithoutASoundPlayNothing) {
    Recording r;
    WavKeyTonePlayer player(kSounds, std::make_unique<FakeDevices>(r, true));
    // None of these numbers has a key sound; the ring sound counts as having none.
    for (int sound : {0, 201, 216, kRingSound, -1}) {
        EXPECT_FALSE(player.has(sound)) << sound;
        player.play(sound);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(r.snapshot().empty());
    // No speaker is opened for sounds that cannot be played.
    EXPECT_EQ(r.opened, 0);

    WavKeyTonePlayer withoutFiles("", std::make_unique<FakeDevices>(r, true));
    EXPECT_FALSE(withoutFiles.has(kCallSound));
}

TEST(WavKeyTonePlayer, ANewSoundCutsTheOnePlaying) {
    Recording r;
    // 10 ms per frame keeps the first sound playing long enough for it to be cut off.
    r.perFrame = std::chrono::milliseconds(10);
    WavKeyTonePlayer player(kSounds, std::make_unique<FakeDevices>(r, true));
    Samples end = asPlayed(kEndSound);
    Samples key = asPlayed(215);
    player.play(kEndSound);
    // Waits until three frames of the end sound are out before interrupting it.
    ASSERT_TRUE(r.waitFor([](Recording& x) { return x.samples.size() >= 3 * kFrameSamples; }));
    player.play(215);
    ASSERT_TRUE(r.waitFor([&](Recording& x) {
        return x.samples.size() >= key.size() &&
               std::equal(key.rbegin(), key.rend(), x.samples.rbegin());
    }));
    Samples heard = r.snapshot();
    // Fewer samples were heard than both sounds whole, so part of the end sound was skipped.
    EXPECT_LT(heard.size(), end.size() + key.size());
    // What came before the key tone is the start of the end sound, in order.
    EXPECT_TRUE(std::equal(heard.begin(), heard.end() - static_cast<std::ptrdiff_t>(key.size()),
                           end.begin()));
}

TEST(WavKeyTonePlayer, PlayingNeverWaitsForTheSpeaker) {
    Recording r;
    r.blocked = true;  // the device takes nothing
    {
        WavKeyTonePlayer player(kSounds, std::make_unique<FakeDevices>(r, true));
        // Each play must return while the speaker takes nothing; a play that waited would hang
        // here.
        for (int sound = kFirstToneSound; sound <= kLastToneSound; ++sound) player.play(sound);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        player.play(kCallSound);
        {
            std::lock_guard<std::mutex> guard(r.mutex);
            r.blocked = false;
        }
        r.changed.notify_all();
        Samples call = asPlayed(kCallSound);
        // Once unblocked, the call sound, the last one asked for, must finish whole at the end.
        ASSERT_TRUE(r.waitFor([&](Recording& x) {
            return x.samples.size() >= call.size() &&
                   std::equal(call.rbegin(), call.rend(), x.samples.rbegin());
        }));
    }
    // Across all those plays, the speaker was opened only once.
    EXPECT_EQ(r.opened, 1);
}

TEST(WavKeyTonePlayer, WithoutAnOutputSoundsAreDropped) {
    Recording r;
    WavKeyTonePlayer player(kSounds, std::make_unique<FakeDevices>(r, false));
    player.play(kCallSound);
    player.play(kEndSound);
    // The player did try to open a speaker; with none given, nothing was recorded.
    ASSERT_TRUE(r.waitFor([](Recording& x) { return x.opened >= 1; }));
    EXPECT_TRUE(r.snapshot().empty());
}

}  // namespace
}  // namespace talvo
