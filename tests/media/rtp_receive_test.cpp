#include "media/rtp_receive.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "media/rtp_disguise.h"
#include "platform/win_rand.h"
#include "tests/media/media_test_sinks.h"

namespace talvo {
namespace {

using test::Bytes;
using test::numberedFrame;
using test::RecordingFrameSink;

// A standard packet whose frames all carry `key` as their content, so playing order shows.
Bytes standardPacket(std::uint16_t key, std::size_t frames = 2) {
    Bytes p = {0x80,
               18,
               static_cast<std::uint8_t>(key >> 8),
               static_cast<std::uint8_t>(key),
               0,
               0,
               0,
               0,
               0x19,
               0x2A,
               0x20,
               0x4D};
    for (std::size_t i = 0; i < frames; ++i) {
        Bytes f = numberedFrame(key);
        p.insert(p.end(), f.begin(), f.end());
    }
    return p;
}

Bytes compactPacket(std::uint16_t key, const Bytes& prefix = {}) {
    Bytes p = prefix;
    for (int i = 0; i < 2; ++i) {
        Bytes f = numberedFrame(key);
        p.insert(p.end(), f.begin(), f.end());
    }
    p.push_back(static_cast<std::uint8_t>(key));
    p.push_back(static_cast<std::uint8_t>(key >> 8));
    return p;
}

std::vector<int> playedKeys(const RecordingFrameSink& sink) {
    std::vector<int> keys;
    for (const Bytes& f : sink.frames) {
        if (keys.empty() || keys.back() != f[0]) keys.push_back(f[0]);
    }
    return keys;
}

RtpSettings depth(std::uint32_t jitterDepth) {
    RtpSettings s;
    s.jitterDepth = jitterDepth;
    return s;
}

TEST(RtpReceive, WithoutDepthEachPacketPlaysAsItArrives) {
    RtpReceiver receiver;
    RecordingFrameSink sink;
    RtpSettings settings = depth(0);
    std::vector<std::vector<int>> afterEach;
    for (int key : {7, 5, 6}) {
        receiver.receive(standardPacket(static_cast<std::uint16_t>(key)), settings, sink);
        afterEach.push_back(playedKeys(sink));
    }
    EXPECT_EQ(afterEach, (std::vector<std::vector<int>>{{7}, {7, 5}, {7, 5, 6}}));
    EXPECT_EQ(sink.frames.size(), 6u);
}

TEST(RtpReceive, DepthTwoHoldsTwoPacketsBackInKeyOrder) {
    RtpReceiver receiver;
    RecordingFrameSink sink;
    RtpSettings settings = depth(2);
    receiver.receive(standardPacket(7), settings, sink);
    receiver.receive(standardPacket(5), settings, sink);
    EXPECT_TRUE(sink.frames.empty());
    receiver.receive(standardPacket(6), settings, sink);
    EXPECT_EQ(playedKeys(sink), (std::vector<int>{5}));
    const JitterBuffer& jb = receiver.jitter();
    ASSERT_EQ(jb.buffered(), 2u);
    EXPECT_EQ(jb.entry((jb.tail() + 1) % JitterBuffer::kEntries).key, 6);
    EXPECT_EQ(jb.entry(jb.head()).key, 7);
}

// The buffer holds at most 49 packets: a deeper hold than 48 would never let one out.
TEST(RtpReceive, AnnouncedDepthsBeyondTheBufferStillPlay) {
    struct Case {
        std::uint32_t depth;
        std::size_t played;  // of 60 packets in order
    };
    const Case cases[] = {{0, 60}, {1, 59}, {48, 12}, {49, 12}, {65535, 12}, {0xFFFFFFFF, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        RtpReceiver receiver;
        RecordingFrameSink sink;
        RtpSettings settings = depth(c.depth);
        for (int key = 1; key <= 60; ++key)
            receiver.receive(standardPacket(static_cast<std::uint16_t>(key), 1), settings, sink);
        ASSERT_EQ(sink.frames.size(), c.played);
        EXPECT_EQ(sink.frames.front()[0], 1);  // oldest first
    }
}

TEST(RtpReceive, SamePacketTwicePlaysOnce) {
    RtpReceiver receiver;
    RecordingFrameSink sink;
    RtpSettings settings = depth(0);
    receiver.receive(standardPacket(40), settings, sink);
    receiver.receive(standardPacket(40), settings, sink);
    EXPECT_EQ(sink.frames.size(), 2u);
}

TEST(DuplicateFilter, RemembersOneKeyPerBucketUntilMediaStarts) {
    DuplicateFilter filter;
    EXPECT_FALSE(filter.seen(5));
    EXPECT_TRUE(filter.seen(5));
    EXPECT_FALSE(filter.seen(25));  // same bucket: 5 is forgotten
    EXPECT_FALSE(filter.seen(5));
    EXPECT_FALSE(filter.seen(0));  // nothing is seen before its first arrival
    EXPECT_FALSE(filter.seen(65535));
    EXPECT_TRUE(filter.seen(65535));
    filter.clear();
    EXPECT_FALSE(filter.seen(65535));

    RtpReceiver receiver;
    RecordingFrameSink sink;
    receiver.receive(standardPacket(9), depth(0), sink);
    receiver.startMedia();
    receiver.receive(standardPacket(9), depth(0), sink);
    EXPECT_EQ(sink.frames.size(), 4u);
}

TEST(JitterBuffer, NewEntriesSinkPastTheWrapToTheirPlace) {
    JitterBuffer jb;
    // Move the window so that it straddles the end of the array: tail 45.
    for (int i = 0; i < 45; ++i) jb.store(Bytes{1}, static_cast<std::uint16_t>(i));
    for (int i = 0; i < 45; ++i) jb.takeOldest();
    ASSERT_EQ(jb.tail(), 45u);
    for (int key : {100, 110, 120, 130, 140, 150, 160}) {
        jb.store(Bytes{1}, static_cast<std::uint16_t>(key));
    }
    ASSERT_EQ(jb.head(), 2u);
    jb.store(Bytes{1}, 105);  // lands at 3 and has to cross from 0 to 49
    std::vector<int> order;
    while (jb.buffered() > 0) order.push_back(jb.takeOldest().key);
    EXPECT_EQ(order, (std::vector<int>{100, 105, 110, 120, 130, 140, 150, 160}));
}

TEST(JitterBuffer, FullBufferLosesItsOldestEntry) {
    JitterBuffer jb;
    for (int i = 0; i < 60; ++i)
        jb.store(Bytes{static_cast<std::uint8_t>(i)}, static_cast<std::uint16_t>(i));
    EXPECT_EQ(jb.buffered(), JitterBuffer::kEntries - 1);
    EXPECT_EQ(jb.takeOldest().key, 11);
    EXPECT_EQ(jb.due(5), 43u);
    EXPECT_EQ(jb.due(100), 0u);
}

TEST(RtpReceive, CompactMarkerTailIsRemovedBeforeTheKeyIsRead) {
    RtpSettings settings = depth(0);
    settings.compact = true;
    settings.rtpDup = true;
    Bytes packet = compactPacket(0x0304);
    Bytes duplicate = packet;
    duplicate.insert(duplicate.end(), {0xFD, 0xFE, 0xFF});

    RtpReceiver receiver;
    RecordingFrameSink sink;
    receiver.receive(duplicate, settings, sink);
    receiver.receive(packet, settings, sink);  // same key: a duplicate
    ASSERT_EQ(sink.frames.size(), 2u);
    EXPECT_EQ(sink.frames[0], numberedFrame(4));
    EXPECT_EQ(receiver.jitter().entry(receiver.jitter().head()).key, 0x0304);

    // Without duplication the bytes are the packet's own: key 0xFFFE, all kept.
    settings.rtpDup = false;
    RtpReceiver plain;
    plain.receive(duplicate, settings, sink);
    EXPECT_EQ(plain.jitter().entry(plain.jitter().head()).key, 0xFFFE);
}

TEST(RtpReceive, PayloadIsCutIntoSpeechThenComfortNoiseFrames) {
    struct Case {
        std::size_t payloadBytes;
        std::vector<std::size_t> frames;
    };
    const Case cases[] = {
        {0, {}}, {1, {}}, {4, {2, 2}}, {10, {10}}, {25, {10, 10, 2, 2}}, {40, {10, 10, 10, 10}},
    };
    for (const Case& c : cases) {
        Bytes p = standardPacket(1, 0);
        p.resize(12 + c.payloadBytes, 0x33);
        RtpReceiver receiver;
        RecordingFrameSink sink;
        receiver.receive(p, depth(0), sink);
        std::vector<std::size_t> sizes;
        for (const Bytes& f : sink.frames) sizes.push_back(f.size());
        EXPECT_EQ(sizes, c.frames) << c.payloadBytes;
    }
}

TEST(RtpReceive, PaddingAndMediaPrefixAreLeftOut) {
    RtpSettings settings = depth(0);
    Bytes padded = standardPacket(2, 1);
    padded[0] |= 0x20;
    padded.insert(padded.end(), {0xEE, 0xEE, 3});
    RtpReceiver receiver;
    RecordingFrameSink sink;
    receiver.receive(padded, settings, sink);
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0], numberedFrame(2));

    // A prefix is skipped in both layouts.
    settings.mediaPrefixLength = 3;
    Bytes prefixed = {0xA1, 0xA2, 0xA3};
    Bytes rest = standardPacket(3, 1);
    prefixed.insert(prefixed.end(), rest.begin(), rest.end());
    sink.frames.clear();
    receiver.receive(prefixed, settings, sink);
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0], numberedFrame(3));

    settings.compact = true;
    sink.frames.clear();
    receiver.receive(compactPacket(4, {0xA1, 0xA2, 0xA3}), settings, sink);
    EXPECT_EQ(playedKeys(sink), (std::vector<int>{4}));
    EXPECT_EQ(sink.frames.size(), 2u);

    // Padding that claims more than the packet holds plays nothing.
    settings = depth(0);
    Bytes overPadded = standardPacket(5, 1);
    overPadded[0] |= 0x20;
    overPadded.back() = 0xFF;
    sink.frames.clear();
    receiver.receive(overPadded, settings, sink);
    EXPECT_TRUE(sink.frames.empty());
}

// Records as the peer relays them: each a whole packet of the active layout.
Bytes relaidRecords(const std::vector<Bytes>& packets) {
    Bytes d;
    for (const Bytes& p : packets) {
        d.push_back(static_cast<std::uint8_t>(p.size()));
        d.insert(d.end(), p.begin(), p.end());
    }
    d.push_back(0);
    d.insert(d.end(), {0x55, 0x66, 0x77});  // filler the reader never reaches
    std::swap(d[0], d[2]);
    return d;
}

TEST(RtpReceive, RelaidRecordsAreEachTakenAsAPacket) {
    RtpSettings settings = depth(0);
    settings.compact = true;
    settings.rtpRand = true;
    RtpReceiver receiver;
    RecordingFrameSink sink;
    // All records are stored before any is played, so they come out in key order.
    receiver.receive(relaidRecords({compactPacket(21), compactPacket(20)}), settings, sink);
    EXPECT_EQ(playedKeys(sink), (std::vector<int>{20, 21}));
    EXPECT_EQ(sink.frames.size(), 4u);

    settings.jitterDepth = 1;
    RtpReceiver ordered;
    sink.frames.clear();
    ordered.receive(relaidRecords({compactPacket(31), compactPacket(30), compactPacket(33)}),
                    settings, sink);
    EXPECT_EQ(playedKeys(sink), (std::vector<int>{30, 31}));
}

TEST(RtpReceive, RecordsRunningPastTheEndAreNotTaken) {
    RtpSettings settings = depth(0);
    settings.compact = true;
    settings.rtpRand = true;
    Bytes d = relaidRecords({compactPacket(8)});
    d.resize(10);  // the record claims 22 bytes
    RtpReceiver receiver;
    RecordingFrameSink sink;
    receiver.receive(d, settings, sink);
    EXPECT_TRUE(sink.frames.empty());
    EXPECT_EQ(receiver.jitter().buffered(), 0u);
}

TEST(RtpReceive, ThisPhonesRelaidDatagramCarriesThePacketWithoutItsLastTwoBytes) {
    RtpSettings settings = depth(10);
    settings.compact = true;
    settings.rtpRand = true;
    seedRand15(11);
    Bytes packet = compactPacket(0x0405);
    std::array<std::uint8_t, kMaxRelaidDatagram> q{};
    std::size_t n = relayPacket(packet, q.data());
    RtpReceiver receiver;
    RecordingFrameSink sink;
    receiver.receive(std::span(q.data(), n), settings, sink);
    const JitterBuffer& jb = receiver.jitter();
    ASSERT_EQ(jb.buffered(), 1u);
    auto record = jb.entry(jb.head()).bytes();
    EXPECT_EQ(Bytes(record.begin(), record.end()), Bytes(packet.begin(), packet.end() - 2));
}

TEST(RtpReceive, AcceptsOnlyTheCallsPeerWhileMediaRuns) {
    ReceiveGate gate;
    gate.mediaActive = true;
    gate.destination = {0x0A000001, 4000};
    EXPECT_TRUE(acceptMediaDatagram(gate, 0x0A000001, 52));
    EXPECT_FALSE(acceptMediaDatagram(gate, 0x0A000002, 52));
    EXPECT_FALSE(acceptMediaDatagram(gate, 0x0A000001, 0));
    gate.onHold = true;
    EXPECT_FALSE(acceptMediaDatagram(gate, 0x0A000001, 52));
    gate.onHold = false;
    gate.mediaActive = false;
    EXPECT_FALSE(acceptMediaDatagram(gate, 0x0A000001, 52));
}

// Whatever arrives, under every combination of options, is dropped or played within its
// bounds (the sanitizer builds check the reads), and only whole frames come out.
TEST(RtpReceive, AnyDatagramIsHandledWithinItsBounds) {
    seedRand15(5);
    RtpReceiver receiver;
    RecordingFrameSink sink;
    for (int round = 0; round < 3000; ++round) {
        RtpSettings s;
        s.compact = round & 1;
        s.rtpDup = round & 2;
        s.rtpRand = round & 4;
        s.mediaPrefixLength = static_cast<std::size_t>(rand15() % 60);
        s.jitterDepth = static_cast<std::uint32_t>(rand15() % 8);
        Bytes d(static_cast<std::size_t>(rand15() % 530));
        for (auto& b : d)
            b = static_cast<std::uint8_t>(rand15() % 4 == 0 ? 0xFF - rand15() % 4 : rand15());
        receiver.receive(d, s, sink);
        ASSERT_LT(receiver.jitter().buffered(), JitterBuffer::kEntries);
    }
    for (const Bytes& f : sink.frames) ASSERT_TRUE(f.size() == 10 || f.size() == 2);
    EXPECT_FALSE(sink.frames.empty());
}

}  // namespace
}  // namespace talvo
