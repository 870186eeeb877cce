/*
 * Drives MediaSendPath into a recording datagram sink and checks what each call sends. Speech
 * chunks are cut into 160-byte frames that the packetizer gathers into packets of framesPerPacket,
 * carrying any partial packet over to the next call. Queued keys go out as event datagrams only
 * after the next speech packet, and the disguise settings reshape each packet's datagrams. Ring
 * frames skip the encoder and go out plain.
 */
#include "media/media_send_path.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "media/rtp_disguise.h"
#include "media/telephone_event.h"
#include "platform/win_rand.h"
#include "tests/media/media_test_sinks.h"

namespace talvo {
namespace {

using test::Bytes;
using test::RecordingDatagramSink;
using test::RecordingFrameSink;

struct SendFixture {
    G729Encoder encoder;
    RtpPacketizer packetizer;
    MediaSendPath path{encoder, packetizer};
    RecordingDatagramSink sink;
    std::vector<std::int16_t> chunk;

    // The chunk holds one sample more than bytes covers, so a test can see that nothing past the
    // given length is touched.
    void send(std::size_t bytes, const RtpSettings& settings, int gain = 100) {
        chunk.assign(bytes / 2 + 1, 1000);
        path.sendSpeech(chunk.data(), bytes, gain, settings, sink);
    }
};

TEST(MediaSendPath, EncodesEveryWholeTenMillisecondsOfAChunk) {
    struct Case {
        std::size_t bytes;
        int framesPerPacket;
        std::size_t packets;
        int pendingFrames;
    };
    // Frames are 160 bytes: 800 bytes make five frames, which at four per packet leave one
    // pending. 500 bytes make three, and 3200 make twenty, that is ten packets of two.
    const Case cases[] = {
        {800, 5, 1, 0},                  // a legacy capture buffer: five frames
        {800, 4, 1, 1}, {500, 4, 0, 3},  // the 20 bytes past the last whole block are dropped
        {159, 4, 0, 0}, {0, 4, 0, 0},   {3200, 2, 10, 0},
    };
    for (const Case& c : cases) {
        SendFixture f;
        RtpSettings settings;
        settings.framesPerPacket = c.framesPerPacket;
        f.send(c.bytes, settings);
        EXPECT_EQ(f.sink.datagrams.size(), c.packets) << c.bytes;
        EXPECT_EQ(f.packetizer.frameCount(), c.pendingFrames) << c.bytes;
    }
}

TEST(MediaSendPath, GainIsAppliedInPlaceToTheWholeChunk) {
    SendFixture f;
    // 170 bytes is 85 samples: only one 80-sample frame is encoded, yet all 85 are scaled and the
    // 86th is not.
    f.send(170, RtpSettings{}, 50);
    for (std::size_t i = 0; i < 85; ++i) ASSERT_EQ(f.chunk[i], 500) << i;
    EXPECT_EQ(f.chunk[85], 1000);
}

TEST(MediaSendPath, AKeyGoesOutRightAfterTheNextPacket) {
    SendFixture f;
    RtpSettings settings;
    f.path.queueDtmf(kPoundEvent, true);
    // Two frames fall short of a four-frame packet, so nothing goes out and the key stays pending.
    f.send(320, settings);
    EXPECT_TRUE(f.sink.datagrams.empty());
    EXPECT_EQ(f.path.pendingDtmfEvent(), kPoundEvent);
    f.send(320, settings);
    // The completed packet is followed by eleven 16-byte event datagrams for the one key.
    ASSERT_EQ(f.sink.datagrams.size(), 1u + 11u);
    EXPECT_EQ(f.sink.datagrams[0][3], 1);
    for (std::size_t i = 1; i < f.sink.datagrams.size(); ++i) {
        const Bytes& event = f.sink.datagrams[i];
        ASSERT_EQ(event.size(), 16u);
        EXPECT_EQ(event[1], 0xE5);
        EXPECT_EQ(event[3], 2);  // the number the next speech packet carries as well
        // Byte 12 carries the key queued above.
        EXPECT_EQ(event[12], 11);
    }
    EXPECT_EQ(f.path.pendingDtmfEvent(), -1);

    // Four frames make one packet, and its byte 3 matches that of the events.
    f.send(640, settings);
    ASSERT_EQ(f.sink.datagrams.size(), 13u);
    EXPECT_EQ(f.sink.datagrams[12][3], 2);
}

TEST(MediaSendPath, KeysPressedOutsideACallSendNothing) {
    SendFixture f;
    f.path.queueDtmf(3, true);
    // Queuing with false leaves nothing pending even after a key queued with true, so the one
    // packet goes out with no events.
    f.path.queueDtmf(5, false);
    f.send(640, RtpSettings{});
    EXPECT_EQ(f.sink.datagrams.size(), 1u);
    EXPECT_EQ(f.path.pendingDtmfEvent(), -1);
}

TEST(MediaSendPath, DisguisesShapeTheDatagramsOfEachPacket) {
    struct Case {
        bool compact;
        bool rand;
        bool dup;
        int framesPerPacket;
        std::size_t datagrams;
        bool relaid;
    };
    const Case cases[] = {
        {false, false, false, 4, 1, false},
        {false, false, true, 4, 2, false},
        {false, true, false, 4, 1, true},
        {false, true, true, 4, 2, true},
        {true, true, true, 4, 2, true},
        {true, false, true, 4, 2, false},
        // 212 bytes cannot be relaid: sent unchanged, and duplicated as such.
        {false, true, true, 20, 2, false},
        {false, true, false, 20, 1, false},
    };
    seedRand15(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.compact << c.rand << c.dup << c.framesPerPacket);
        RtpSettings settings;
        settings.compact = c.compact;
        settings.rtpRand = c.rand;
        settings.rtpDup = c.dup;
        settings.framesPerPacket = c.framesPerPacket;
        SendFixture f;
        // The reference keeps compact, which shapes the packet itself, and drops only the two
        // disguises, so it shows the packet they start from.
        RtpSettings plain = settings;
        plain.rtpRand = plain.rtpDup = false;
        SendFixture reference;
        f.send(static_cast<std::size_t>(160 * c.framesPerPacket), settings);
        reference.send(static_cast<std::size_t>(160 * c.framesPerPacket), plain);
        ASSERT_EQ(reference.sink.datagrams.size(), 1u);
        const Bytes& packet = reference.sink.datagrams[0];

        ASSERT_EQ(f.sink.datagrams.size(), c.datagrams);
        const Bytes& first = f.sink.datagrams[0];
        // A relaid datagram must restore exactly to the plain packet; otherwise the first datagram
        // is the plain packet itself.
        if (c.relaid) {
            std::array<std::uint8_t, kMaxRelaidPacket> restored{};
            std::size_t n = restoreRelaidPacket(first, restored.data());
            EXPECT_EQ(Bytes(restored.begin(), restored.begin() + static_cast<std::ptrdiff_t>(n)),
                      packet);
        } else {
            EXPECT_EQ(first, packet);
        }
        // The duplicate repeats the first datagram and adds a tail that lengthWithoutMarkerTail
        // strips back off.
        if (c.datagrams == 2) {
            const Bytes& second = f.sink.datagrams[1];
            ASSERT_GT(second.size(), first.size());
            EXPECT_EQ(
                Bytes(second.begin(), second.begin() + static_cast<std::ptrdiff_t>(first.size())),
                first);
            EXPECT_EQ(lengthWithoutMarkerTail(second), first.size());
        }
    }
}

TEST(MediaSendPath, RingFramesGoOutPlainlyOneFramePerStartedTenMilliseconds) {
    SendFixture f;
    RtpSettings settings;
    settings.rtpRand = true;
    settings.rtpDup = true;
    Bytes ring(6030);
    // Each byte is its index divided by ten, so every 10-byte frame is filled with its frame
    // number mod 256, and position 6000 is frame 600.
    for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<std::uint8_t>(i / 10);
    std::size_t position = 6000;
    RecordingFrameSink local;
    f.path.queueDtmf(1, true);
    f.path.sendRingFrames(161, ring, position, &local, settings, f.sink);  // two frames
    f.path.sendRingFrames(320, ring, position, &local, settings, f.sink);  // two more
    // 6020 + 10 reaches the end, so the ring starts over before its last frame.
    ASSERT_EQ(local.frames.size(), 4u);
    EXPECT_EQ(local.frames[0], Bytes(10, 600 % 256));
    EXPECT_EQ(local.frames[1], Bytes(10, 601 % 256));
    EXPECT_EQ(local.frames[2], Bytes(10, 0));
    EXPECT_EQ(local.frames[3], Bytes(10, 1));
    EXPECT_EQ(position, 20u);
    // The four frames go out as one plain 52-byte datagram even with rand and dup set, and the
    // queued key stays pending.
    ASSERT_EQ(f.sink.datagrams.size(), 1u);
    EXPECT_EQ(f.sink.datagrams[0].size(), 52u);
    EXPECT_EQ(f.sink.datagrams[0][12], 600 % 256);
    EXPECT_EQ(f.path.pendingDtmfEvent(), 1);

    // Zero bytes start no frame: nothing is sent, a null local sink is accepted and the position
    // stays put.
    f.path.sendRingFrames(0, ring, position, nullptr, settings, f.sink);
    EXPECT_EQ(position, 20u);
}

}  // namespace
}  // namespace talvo
