#include "media/rtp_receive.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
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
Bytes standardPacket(std::uint16_t key, std::size_t frames = 2, std::uint32_t timestamp = 0) {
    Bytes p = {0x80,
               18,
               static_cast<std::uint8_t>(key >> 8),
               static_cast<std::uint8_t>(key),
               static_cast<std::uint8_t>(timestamp >> 24),
               static_cast<std::uint8_t>(timestamp >> 16),
               static_cast<std::uint8_t>(timestamp >> 8),
               static_cast<std::uint8_t>(timestamp),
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

// The played frames in order: each frame's key (its low byte), "x" for an erased frame.
std::string playedFrames(const RecordingFrameSink& sink) {
    std::string out;
    for (const Bytes& f : sink.frames) {
        if (!out.empty()) out += ' ';
        out += f.empty() ? std::string("x") : std::to_string(f[0]);
    }
    return out;
}

std::vector<int> playedKeys(const RecordingFrameSink& sink) {
    std::vector<int> keys;
    for (const Bytes& f : sink.frames) {
        if (!f.empty() && (keys.empty() || keys.back() != f[0])) keys.push_back(f[0]);
    }
    return keys;
}

RtpSettings depth(std::uint32_t jitterDepth) {
    RtpSettings s;
    s.jitterDepth = jitterDepth;
    return s;
}

// Packets of one frame each arrive in the order given; what plays is one frame per sequence
// number from the first packet on, "x" where a packet missed its turn.
TEST(RtpReceive, PlayoutFollowsTheSequenceWhateverTheArrivalOrder) {
    struct Case {
        const char* name;
        std::uint32_t depth;
        std::vector<int> in;
        std::string out;
        std::size_t waiting;  // packets still held at the end
    };
    const std::vector<Case> cases = {
        {"in order, no depth", 0, {1, 2, 3}, "1 2 3", 0},
        {"reordered within the depth", 2, {1, 3, 2, 4, 5}, "1 2 3", 2},
        {"an earlier packet before the first turn", 2, {7, 5, 6}, "5", 2},
        {"reordered beyond the depth: the late one is dropped", 0, {7, 5, 6}, "7", 0},
        {"a lost packet plays erased", 1, {1, 2, 4, 5, 6}, "1 2 x 4 5", 1},
        {"two lost in a row", 1, {1, 2, 5, 6}, "1 2 x x 5", 1},
        {"late after its turn: dropped", 1, {1, 2, 3, 5, 6, 4, 7}, "1 2 3 x 5 6", 1},
        {"duplicates play once", 1, {1, 2, 2, 3, 3, 4}, "1 2 3", 1},
        {"across the 16-bit wrap", 1, {65534, 65535, 1, 2}, "254 255 x 1", 1},
        {"a numbering started afresh", 0, {200, 201, 5, 6}, "200 201 5 6", 0},
        {"a jump beyond the buffer starts afresh", 0, {1, 2, 100}, "1 2 100", 0},
        {"a hole counts in the depth", 3, {1, 2, 3, 5}, "1 2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtpReceiver receiver;
        RecordingFrameSink sink;
        for (int key : c.in)
            receiver.receive(standardPacket(static_cast<std::uint16_t>(key), 1), depth(c.depth),
                             sink);
        EXPECT_EQ(playedFrames(sink), c.out);
        EXPECT_EQ(receiver.jitter().buffered(), c.waiting);
    }
}

// The speaker's clock plays the next turn when few frames are left, erased when its packet is
// not there; a packet arriving after that is dropped. Far enough past the newest arrival the
// stream counts as stopped, and the next arrival begins a new one.
TEST(RtpReceive, TheSpeakersClockKeepsTheTimelineThroughDelays) {
    RtpReceiver receiver;
    RecordingFrameSink sink;
    RtpSettings settings = depth(2);
    receiver.keepPlaying(settings, sink, 0, 4);  // nothing before playout begins
    EXPECT_EQ(playedFrames(sink), "");
    for (int key : {1, 2, 3})
        receiver.receive(standardPacket(static_cast<std::uint16_t>(key), 1), settings, sink);
    EXPECT_EQ(playedFrames(sink), "1");
    receiver.keepPlaying(settings, sink, 5, 4);  // enough in front of the speaker
    EXPECT_EQ(playedFrames(sink), "1");
    receiver.keepPlaying(settings, sink, 0, 3);
    EXPECT_EQ(playedFrames(sink), "1 2 3 x");
    receiver.receive(standardPacket(4, 1), settings, sink);  // after its turn
    EXPECT_EQ(receiver.jitter().buffered(), 0u);
    receiver.keepPlaying(settings, sink, 0, 1);
    EXPECT_EQ(playedFrames(sink), "1 2 3 x x");
    receiver.keepPlaying(settings, sink, 0, 1);  // two turns past the newest: stopped
    EXPECT_EQ(playedFrames(sink), "1 2 3 x x");
    for (int key : {40, 41, 42})
        receiver.receive(standardPacket(static_cast<std::uint16_t>(key), 1), settings, sink);
    EXPECT_EQ(playedFrames(sink), "1 2 3 x x 40");
}

// A missing packet plays as many erased frames as the packets around it hold: by the
// timestamps when the layout carries them, else as many as the last packet played.
TEST(RtpReceive, AMissingPacketPlaysAsManyErasedFramesAsItHeld) {
    RtpReceiver receiver;
    RecordingFrameSink sink;
    receiver.receive(standardPacket(1, 2, 1000), depth(0), sink);
    receiver.receive(standardPacket(3, 2, 1000 + 160 + 320), depth(1), sink);  // 2 held 4
    receiver.receive(standardPacket(4, 2, 1000 + 160 + 320 + 160), depth(0), sink);
    EXPECT_EQ(playedFrames(sink), "1 1 x x x x 3 3 4 4");

    RtpSettings compact = depth(0);
    compact.compact = true;
    RtpReceiver plain;
    sink.frames.clear();
    plain.receive(compactPacket(1), compact, sink);
    plain.receive(compactPacket(3), compact, sink);
    EXPECT_EQ(playedFrames(sink), "1 1 x x 3 3");
}

// A telephone event of the peer carries the sequence number of the next speech packet, and 4
// payload bytes that decoded as comfort noise would sound loud. Nor is the marker tail of a
// duplicate decoded when the duplicate comes first.
TEST(RtpReceive, OnlySpeechFramesReachTheCodec) {
    Bytes event = {0x80, 0xE5, 0, 5, 0, 0, 0, 0, 0x19, 0x2E, 0x20, 0x4D, 5, 0x80, 0x04, 0xB0};
    struct Case {
        const char* name;
        bool compact;
        bool dup;
        std::vector<Bytes> in;
        std::string out;
    };
    Bytes tailed = standardPacket(5);
    tailed.insert(tailed.end(), {0xFD, 0xFE, 0xFF});
    Bytes endsLikeATail = standardPacket(5);
    endsLikeATail.back() = 0xFF;
    endsLikeATail[endsLikeATail.size() - 2] = 0xFE;
    Bytes event96 = event;
    event96[1] = 0x60;
    const std::vector<Case> cases = {
        {"event, then the speech packet of its number",
         false,
         false,
         {event, standardPacket(5)},
         "5 5"},
        {"an event of payload type 96", false, false, {event96, standardPacket(5)}, "5 5"},
        {"event in compact framing", true, false, {event, compactPacket(5)}, "5 5"},
        {"duplicate with its tail first", false, true, {tailed, standardPacket(5)}, "5 5"},
        {"a payload that only ends like a tail", false, true, {endsLikeATail}, "5 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtpSettings settings = depth(0);
        settings.compact = c.compact;
        settings.rtpDup = c.dup;
        RtpReceiver receiver;
        RecordingFrameSink sink;
        for (const Bytes& d : c.in) receiver.receive(d, settings, sink);
        EXPECT_EQ(playedFrames(sink), c.out);
        for (const Bytes& f : sink.frames) EXPECT_EQ(f.size(), 10u);
    }
}

TEST(JitterBuffer, TellsWhatBecameOfEachArrival) {
    using A = JitterBuffer::Arrival;
    JitterBuffer jb;
    EXPECT_EQ(jb.store(Bytes{1}, 10), A::kStored);
    EXPECT_EQ(jb.store(Bytes{1}, 10), A::kDuplicate);
    EXPECT_EQ(jb.store(Bytes{1}, 8), A::kStored);  // nothing played yet: the start moves back
    EXPECT_EQ(jb.nextKey(), 8);
    EXPECT_EQ(jb.span(), 3u);
    EXPECT_EQ(jb.due(1), 2u);
    EXPECT_EQ(jb.takeNext()->key, 8);
    EXPECT_EQ(jb.takeNext(), nullptr);  // 9 never came
    EXPECT_EQ(jb.store(Bytes{1}, 9), A::kLate);
    EXPECT_EQ(jb.nextWaiting()->key, 10);
    EXPECT_EQ(jb.store(Bytes{1}, 10 + 49), A::kStored);  // the far end of the window
    EXPECT_EQ(jb.store(Bytes{1}, 10 + 50), A::kRestarted);
    EXPECT_EQ(jb.buffered(), 1u);
    EXPECT_EQ(jb.nextKey(), 60);
    EXPECT_EQ(jb.due(JitterBuffer::kMaxDepth), 0u);
}

// The buffer holds at most 50 turns: a deeper hold than 48 would never let one out.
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

    // Without duplication the bytes are the packet's own: key 0xFFFE, all kept.
    settings.rtpDup = false;
    settings.jitterDepth = 1;
    RtpReceiver plain;
    plain.receive(duplicate, settings, sink);
    ASSERT_NE(plain.jitter().nextWaiting(), nullptr);
    EXPECT_EQ(plain.jitter().nextWaiting()->key, 0xFFFE);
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
    EXPECT_EQ(playedFrames(sink), "30 30 31 31 x x");  // 32 missed its turn
}

TEST(RtpReceive, RelaidStandardRecordsPlayByTheirOwnHeaders) {
    // A standard packet's last bytes are speech: its record's header names it, and the same
    // record relaid twice plays once.
    RtpSettings settings = depth(0);
    settings.rtpRand = true;
    RtpReceiver receiver;
    RecordingFrameSink sink;
    receiver.receive(relaidRecords({standardPacket(41, 1), standardPacket(40, 1)}), settings, sink);
    receiver.receive(relaidRecords({standardPacket(41, 1)}), settings, sink);
    receiver.receive(relaidRecords({standardPacket(42, 1)}), settings, sink);
    EXPECT_EQ(playedKeys(sink), (std::vector<int>{40, 41, 42}));

    // This phone's own relaid datagrams (each packet without its last two bytes) play in turn.
    RtpReceiver own;
    sink.frames.clear();
    seedRand15(5);
    for (int key : {50, 51, 52}) {
        Bytes packet = standardPacket(static_cast<std::uint16_t>(key), 2);
        std::array<std::uint8_t, kMaxRelaidDatagram> q{};
        std::size_t n = relayPacket(packet, q.data());
        own.receive(std::span(q.data(), n), settings, sink);
    }
    EXPECT_EQ(playedKeys(sink), (std::vector<int>{50, 51, 52}));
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
    auto record = jb.nextWaiting()->bytes();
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
    for (const Bytes& f : sink.frames) ASSERT_TRUE(f.size() == 10 || f.size() == 2 || f.empty());
    EXPECT_FALSE(sink.frames.empty());
}

}  // namespace
}  // namespace talvo
