/*
 * Checks how RtpPacketizer packs 10-byte frames. addFrame appends a frame under the given
 * RtpSettings, packetReady reports a finished packet in the ring, and takePacket hands out the
 * oldest one. Standard packets carry a 12-byte header with a big-endian sequence and timestamp.
 * Compact packets carry a media prefix, the frames, and then the sequence low byte first.
 */
#include "media/rtp_packetizer.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/media/media_test_sinks.h"

namespace talvo {
namespace {

using test::Bytes;
using test::numberedFrame;

Bytes take(RtpPacketizer& packetizer) {
    auto packet = packetizer.takePacket();
    return Bytes(packet.begin(), packet.end());
}

// numberedFrame(n) marks each frame by its content, so its place in a packet can be checked.
void addSpeech(RtpPacketizer& packetizer, int n, const RtpSettings& settings) {
    Bytes frame = numberedFrame(n);
    packetizer.addFrame(frame.data(), FrameKind::Speech, settings);
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The timestamp starts at 909000 (0x000DDEC8) and rises 80 per frame, or 320 per four-frame
// packet. Three packets therefore leave the sequence at 4 and the timestamp at 909960.
TEST(RtpPacketizer, StandardPacketsOfFourFrames) {
    RtpSettings settings;
    RtpPacketizer packetizer;
    const std::vector<Bytes> headers = {
        {0x80, 18, 0x00, 0x01, 0x00, 0x0D, 0xDE, 0xC8, 0x19, 0x2A, 0x20, 0x4D},
        {0x80, 18, 0x00, 0x02, 0x00, 0x0D, 0xE0, 0x08, 0x19, 0x2A, 0x20, 0x4D},
        {0x80, 18, 0x00, 0x03, 0x00, 0x0D, 0xE1, 0x48, 0x19, 0x2A, 0x20, 0x4D},
    };
    int frame = 0;
    for (const Bytes& header : headers) {
        for (int i = 0; i < 3; ++i) {
            addSpeech(packetizer, frame++, settings);
            EXPECT_FALSE(packetizer.packetReady()) << "frame " << frame;
        }
        addSpeech(packetizer, frame++, settings);
        ASSERT_TRUE(packetizer.packetReady());
        int f = frame - 4;
        EXPECT_EQ(take(packetizer), concat({header, numberedFrame(f), numberedFrame(f + 1),
                                            numberedFrame(f + 2), numberedFrame(f + 3)}));
        EXPECT_FALSE(packetizer.packetReady());
    }
    EXPECT_EQ(packetizer.sequence(), 4u);
    EXPECT_EQ(packetizer.timestamp(), 909960u);
}

// Running 0x0102 packets makes the last sequence's two bytes differ, so their order shows. Each
// packet is 3 + 40 + 2 = 45 bytes.
TEST(RtpPacketizer, CompactPacketsCarryPrefixFramesAndSequenceLowByteFirst) {
    RtpSettings settings;
    settings.compact = true;
    settings.mediaPrefix = {0xAA, 0xBB, 0xCC};
    settings.mediaPrefixLength = 3;
    RtpPacketizer packetizer;
    Bytes last;
    for (int packet = 1; packet <= 0x0102; ++packet) {
        for (int i = 0; i < 4; ++i) addSpeech(packetizer, i, settings);
        ASSERT_TRUE(packetizer.packetReady());
        last = take(packetizer);
        ASSERT_EQ(last.size(), 45u);
    }
    Bytes prefix = {0xAA, 0xBB, 0xCC};
    EXPECT_EQ(last, concat({prefix, numberedFrame(0), numberedFrame(1), numberedFrame(2),
                            numberedFrame(3), Bytes{0x02, 0x01}}));
    // Compact packets carry no timestamp, so none is spent on them.
    EXPECT_EQ(packetizer.timestamp(), RtpPacketizer::kFirstTimestamp);
}

// Twenty frames fill the standard layout: 12 + 200 = 212 bytes.
TEST(RtpPacketizer, LongestPacketsOfBothLayoutsFitTheirSlots) {
    RtpSettings settings;
    settings.framesPerPacket = 20;
    RtpPacketizer packetizer;
    for (int i = 0; i < 20; ++i) addSpeech(packetizer, i, settings);
    Bytes standard = take(packetizer);
    ASSERT_EQ(standard.size(), 212u);
    EXPECT_EQ(Bytes(standard.end() - 10, standard.end()), numberedFrame(19));

    // The same packetizer goes on to sequence 2 in the new layout. The offsets put kMaxPrefix at
    // 51, the frames at 51–250 and the sequence at 251–252.
    settings.compact = true;
    settings.mediaPrefix.fill(0x5A);
    settings.mediaPrefixLength = RtpSettings::kMaxPrefix;
    for (int i = 0; i < 20; ++i) addSpeech(packetizer, i, settings);
    Bytes compact = take(packetizer);
    ASSERT_EQ(compact.size(), 51u + 200u + 2u);
    EXPECT_EQ(compact[50], 0x5A);
    EXPECT_EQ(Bytes(compact.begin() + 51, compact.begin() + 61), numberedFrame(0));
    EXPECT_EQ(Bytes(compact.end() - 12, compact.end() - 2), numberedFrame(19));
    EXPECT_EQ(compact[251], 2);  // sequence 2, low byte first
    EXPECT_EQ(compact[252], 0);
}

// framesPerPacket is held to 2..20. Values of 0, 1 and -5 give 12 + 20 = 32 bytes, and 21 gives
// 212. The 40-frame cap keeps the loop finite.
TEST(RtpPacketizer, FramesPerPacketOutsideTheRangeAreHeldToIt) {
    struct Case {
        int framesPerPacket;
        std::size_t expectedLength;
    };
    for (Case c : {Case{0, 32}, Case{1, 32}, Case{21, 212}, Case{-5, 32}}) {
        RtpSettings settings;
        settings.framesPerPacket = c.framesPerPacket;
        RtpPacketizer packetizer;
        int added = 0;
        while (!packetizer.packetReady() && added < 40) addSpeech(packetizer, added++, settings);
        EXPECT_EQ(take(packetizer).size(), c.expectedLength) << c.framesPerPacket;
    }
}

// 100 packets of two frames are made and none taken. 99 remain with sequence 1 lost, and the rest
// stay in order.
TEST(RtpPacketizer, FullRingLosesItsOldestPacket) {
    RtpSettings settings;
    settings.framesPerPacket = 2;
    RtpPacketizer packetizer;
    for (int packet = 0; packet < 100; ++packet) {
        addSpeech(packetizer, 0, settings);
        addSpeech(packetizer, 1, settings);
    }
    std::vector<int> sequences;
    while (packetizer.packetReady()) {
        Bytes p = take(packetizer);
        sequences.push_back(p[2] << 8 | p[3]);
    }
    ASSERT_EQ(sequences.size(), 99u);
    EXPECT_EQ(sequences.front(), 2);
    EXPECT_EQ(sequences.back(), 100);
}

// Six frames give one packet, which is taken, and leave two pending. After requestReset the next
// packet starts at sequence 1 with frame 0 at offset 12, so the two pending frames are gone. The
// timestamp restarts and then moves 320.
TEST(RtpPacketizer, ResetAskedFromElsewhereTakesEffectAtTheNextFrame) {
    RtpSettings settings;
    RtpPacketizer packetizer;
    for (int i = 0; i < 6; ++i) addSpeech(packetizer, i, settings);
    take(packetizer);
    EXPECT_EQ(packetizer.sequence(), 2u);
    EXPECT_EQ(packetizer.frameCount(), 2);

    packetizer.requestReset();
    for (int i = 0; i < 4; ++i) addSpeech(packetizer, i, settings);
    Bytes p = take(packetizer);
    EXPECT_EQ(p[3], 1);  // sequence 1 again, with the frames since the reset only
    EXPECT_EQ(Bytes(p.begin() + 12, p.begin() + 22), numberedFrame(0));
    EXPECT_EQ(packetizer.timestamp(), RtpPacketizer::kFirstTimestamp + 320);
}

// NoTransmit adds no bytes but moves time by 80, so the speech packet is stamped 909080. The
// 2-byte comfort noise frame closes that packet at 24 bytes. Three frames went in, yet the
// timestamp stands only 160 past the first.
TEST(RtpPacketizer, ComfortNoiseClosesThePacketAndSilenceOnlyMovesTime) {
    RtpSettings settings;
    RtpPacketizer packetizer;
    packetizer.addFrame(nullptr, FrameKind::NoTransmit, settings);
    EXPECT_FALSE(packetizer.packetReady());
    EXPECT_EQ(packetizer.timestamp(), RtpPacketizer::kFirstTimestamp + 80);

    addSpeech(packetizer, 7, settings);
    const std::uint8_t sid[2] = {0x12, 0x34};
    packetizer.addFrame(sid, FrameKind::ComfortNoise, settings);
    Bytes p = take(packetizer);
    ASSERT_EQ(p.size(), 12u + 10u + 2u);
    EXPECT_EQ(p[3], 1);
    EXPECT_EQ(p[7], 0x18);  // 909080 = 0x000DDF18
    EXPECT_EQ(p[22], 0x12);
    EXPECT_EQ(p[23], 0x34);
    EXPECT_EQ(packetizer.sequence(), 2u);
    EXPECT_EQ(packetizer.timestamp(), RtpPacketizer::kFirstTimestamp + 160);
    EXPECT_EQ(packetizer.frameCount(), 0);
}

}  // namespace
}  // namespace talvo
