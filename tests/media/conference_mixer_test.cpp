// The conference's mix, sample by sample: the speaker gets every leg's frame summed, each leg's
// party the microphone and every other leg (never itself), sums are held to 16 bits, and the
// queues between the streams' clocks stay in bounds.
#include "media/conference_mixer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "media/cross_feed.h"
#include "media/sample_mix.h"

namespace talvo {
namespace {

using Frame = std::array<std::int16_t, kFrameSamples>;

// A frame whose samples tell which frame it is and where in it they sit.
Frame numbered(int n) {
    Frame f{};
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<std::int16_t>(n * 100 + static_cast<int>(i));
    return f;
}

Frame filled(std::int16_t value) {
    Frame f{};
    f.fill(value);
    return f;
}

void putFrame(PlayoutRing& ring, const Frame& frame) {
    PlayoutBlock* block = ring.writeSlot();
    ASSERT_NE(block, nullptr);
    std::copy(frame.begin(), frame.end(), block->samples.begin());
    block->byteCount = kFrameSamples * 2;
    ring.publish();
}

Frame sum(const Frame& a, const Frame& b) {
    Frame out = a;
    mixSamples(out.data(), b.data(), out.size());
    return out;
}

TEST(SampleMix, SumsAreExactAndHeldToSixteenBits) {
    struct Case {
        std::int16_t a, b, sum;
    };
    for (Case c : {Case{1000, 2345, 3345}, Case{-1000, 300, -700}, Case{0, -32768, -32768},
                   Case{32767, -32768, -1}, Case{16384, 16383, 32767}, Case{16384, 16384, 32767},
                   Case{30000, 5000, 32767}, Case{-16384, -16384, -32768},
                   Case{-30000, -5000, -32768}, Case{-32768, -32768, -32768}}) {
        EXPECT_EQ(mixSample(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(mixSample(c.b, c.a), c.sum) << c.b << " + " << c.a;
    }
    std::int16_t into[] = {100, 32000, -32000, 7};
    const std::int16_t add[] = {-50, 1000, -1000, 0};
    mixSamples(into, add, 4);
    EXPECT_EQ(std::vector<std::int16_t>(into, into + 4),
              (std::vector<std::int16_t>{50, 32767, -32768, 7}));
}

TEST(CrossFeed, MixesInOrderAndStaysSilentWhenShort) {
    CrossFeed feed;
    Frame samples = filled(5);
    EXPECT_FALSE(feed.mixInto(samples.data()));
    EXPECT_EQ(samples, filled(5));  // nothing waits: the party adds silence

    // Frames taken as they come, a few ahead, are never lost.
    int put = 0, taken = 0;
    for (int round = 0; round < 40; ++round) {
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(feed.put(numbered(put++).data()));
        for (int k = 0; k < 3; ++k) {
            Frame out = filled(1);
            ASSERT_TRUE(feed.mixInto(out.data()));
            EXPECT_EQ(out, sum(filled(1), numbered(taken++)));
        }
    }
    EXPECT_EQ(feed.waiting(), 0u);
}

TEST(CrossFeed, WhatRunsAheadLosesItsOldestFrames) {
    CrossFeed feed;
    // The consumer fell behind: more frames wait than the bound allows.
    constexpr int kPut = 25;
    for (int n = 0; n < kPut; ++n) ASSERT_TRUE(feed.put(numbered(n).data()));
    Frame out{};
    ASSERT_TRUE(feed.mixInto(out.data()));
    EXPECT_EQ(out, numbered(kPut - static_cast<int>(CrossFeed::kLimit)));  // the newest kLimit
    EXPECT_EQ(feed.waiting(), CrossFeed::kLimit - 1);

    // A producer far ahead fills the feed; the newest frames are refused, never the consumer's.
    CrossFeed full;
    int accepted = 0;
    for (int n = 0; n < 100; ++n) accepted += full.put(numbered(n).data());
    EXPECT_EQ(accepted, static_cast<int>(2 * CrossFeed::kLimit));
    out = {};
    ASSERT_TRUE(full.mixInto(out.data()));
    EXPECT_EQ(out, numbered(accepted - static_cast<int>(CrossFeed::kLimit)));

    full.drop();
    EXPECT_EQ(full.waiting(), 0u);
    out = filled(3);
    EXPECT_FALSE(full.mixInto(out.data()));
    EXPECT_EQ(out, filled(3));
}

TEST(ConferenceMixer, SpeakerPlaysBothLegsAndEachPartyHearsTheMicAndTheOther) {
    ConferenceMixer mixer;
    const Frame a0 = numbered(1), a1 = numbered(2);    // leg 0's party
    const Frame b0 = filled(-300), b1 = numbered(-5);  // leg 1's party
    putFrame(mixer.backlog(0), a0);
    putFrame(mixer.backlog(0), a1);
    putFrame(mixer.backlog(1), b0);
    putFrame(mixer.backlog(1), b1);

    Frame speaker{};
    mixer.mixFrame(speaker.data());
    EXPECT_EQ(speaker, sum(a0, b0));
    mixer.mixFrame(speaker.data());
    EXPECT_EQ(speaker, sum(a1, b1));
    // Leg 1 has nothing more: silence in its place, for the speaker and for leg 0's party.
    const Frame a2 = numbered(3);
    putFrame(mixer.backlog(0), a2);
    mixer.mixFrame(speaker.data());
    EXPECT_EQ(speaker, a2);

    // Three frames of microphone sound: each party gets the mic and the other party's frames
    // in the order the speaker took them.
    std::array<std::int16_t, 3 * kFrameSamples> mic{};
    for (std::size_t i = 0; i < mic.size(); ++i)
        mic[i] = static_cast<std::int16_t>(7 * static_cast<int>(i) - 900);
    std::array<std::int16_t, 3 * kFrameSamples> toLeg0{}, toLeg1{};
    mixer.mixForLeg(0, mic.data(), toLeg0.data(), 3);
    mixer.mixForLeg(1, mic.data(), toLeg1.data(), 3);
    const Frame silence{};
    const Frame heardBy0[] = {b0, b1, silence};
    const Frame heardBy1[] = {a0, a1, a2};
    for (std::size_t f = 0; f < 3; ++f) {
        Frame micFrame{};
        std::copy_n(mic.begin() + f * kFrameSamples, kFrameSamples, micFrame.begin());
        Frame got0{}, got1{};
        std::copy_n(toLeg0.begin() + f * kFrameSamples, kFrameSamples, got0.begin());
        std::copy_n(toLeg1.begin() + f * kFrameSamples, kFrameSamples, got1.begin());
        EXPECT_EQ(got0, sum(micFrame, heardBy0[f])) << "frame " << f;
        EXPECT_EQ(got1, sum(micFrame, heardBy1[f])) << "frame " << f;
    }
    // Once the feeds are spent, a party hears the microphone alone.
    mixer.mixForLeg(0, mic.data(), toLeg0.data(), 1);
    EXPECT_TRUE(std::equal(toLeg0.begin(), toLeg0.begin() + kFrameSamples, mic.begin()));
}

TEST(ConferenceMixer, LoudPartiesSaturateInsteadOfWrapping) {
    ConferenceMixer mixer;
    putFrame(mixer.backlog(0), filled(30000));
    putFrame(mixer.backlog(1), filled(10000));
    putFrame(mixer.backlog(0), filled(-30000));
    putFrame(mixer.backlog(1), filled(-10000));
    Frame speaker{};
    mixer.mixFrame(speaker.data());
    EXPECT_EQ(speaker, filled(32767));
    mixer.mixFrame(speaker.data());
    EXPECT_EQ(speaker, filled(-32768));

    Frame mic = filled(20000);
    Frame toLeg1{};
    mixer.mixForLeg(1, mic.data(), toLeg1.data(), 1);  // + leg 0's 30000
    EXPECT_EQ(toLeg1, filled(32767));
    mic = filled(-20000);
    mixer.mixForLeg(1, mic.data(), toLeg1.data(), 1);  // + leg 0's -30000
    EXPECT_EQ(toLeg1, filled(-32768));
}

TEST(ConferenceMixer, ABacklogRunningAheadLosesItsOldestFrames) {
    ConferenceMixer mixer;
    for (int n = 0; n < 20; ++n) putFrame(mixer.backlog(0), numbered(n));
    for (int n = 0; n < 3; ++n) putFrame(mixer.backlog(1), numbered(50 + n));
    mixer.boundBacklogs(8);
    EXPECT_EQ(mixer.backlog(0).size(), 8u);
    EXPECT_EQ(mixer.backlog(1).size(), 3u);  // within the bound: untouched
    Frame speaker{};
    mixer.mixFrame(speaker.data());
    EXPECT_EQ(speaker, sum(numbered(12), numbered(50)));

    mixer.clearBacklogs();
    mixer.mixFrame(speaker.data());
    EXPECT_EQ(speaker, Frame{});

    // Frames the send thread has no use for outside a conference are dropped with the feeds.
    mixer.dropCrossFeeds();
    Frame mic = filled(4);
    Frame out{};
    mixer.mixForLeg(0, mic.data(), out.data(), 1);
    EXPECT_EQ(out, mic);
}

}  // namespace
}  // namespace talvo
