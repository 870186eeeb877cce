/*
 * Checks the relay layout that wraps one packet into a datagram of drawn length and restores it,
 * and the marker tail appended to a datagram and later measured off. A zero return from
 * relayPacket or restoreRelaidPacket means the input was refused. Tests that draw seed seedRand15
 * first, so their lengths repeat from run to run.
 */
#include "media/rtp_disguise.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "platform/win_rand.h"
#include "tests/media/media_test_sinks.h"

namespace talvo {
namespace {

using test::Bytes;

// Byte i is i*7+3 modulo 256 (3, 10, 17, ...), so any byte moved to the wrong place fails a
// comparison.
Bytes patternPacket(std::size_t length) {
    Bytes p(length);
    for (std::size_t i = 0; i < length; ++i) p[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return p;
}

Bytes relay(const Bytes& packet) {
    std::array<std::uint8_t, kMaxRelaidDatagram> out{};
    std::size_t n = relayPacket(packet, out.data());
    return Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

// For a 52-byte packet the datagram holds, in order: the first two bytes swapped, then 50 (the
// length less the last two bytes), bytes 2–49, a zero, and byte 51. It always ends with bytes 50
// and 51, so it is never shorter than 55 bytes.
TEST(RelaidDatagram, LaysTheRecordOutAndEndsWithThePacketsLastTwoBytes) {
    seedRand15(7);
    Bytes p = patternPacket(52);
    std::set<std::size_t> lengths;
    for (int draw = 0; draw < 2000; ++draw) {
        Bytes q = relay(p);
        ASSERT_GE(q.size(), 52u + 3u);
        ASSERT_LE(q.size(), kMaxRelaidDatagram);
        lengths.insert(q.size());
        EXPECT_EQ(q[0], p[1]);
        EXPECT_EQ(q[1], p[0]);
        EXPECT_EQ(q[2], 50);
        EXPECT_EQ(Bytes(q.begin() + 3, q.begin() + 51), Bytes(p.begin() + 2, p.begin() + 50));
        EXPECT_EQ(q[51], 0);
        EXPECT_EQ(q[52], p[51]);
        EXPECT_EQ(q[q.size() - 2], p[50]);
        EXPECT_EQ(q[q.size() - 1], p[51]);
    }
    // The datagram's length is drawn over the whole range.
    EXPECT_EQ(*lengths.begin(), 55u);
    EXPECT_EQ(*lengths.rbegin(), kMaxRelaidDatagram);
}

// Restoring must take the two bytes the record leaves out from the end of the datagram.
TEST(RelaidDatagram, RestoresToThePacketForEveryLengthThatCanBeRelaid) {
    seedRand15(1);
    for (std::size_t length = 4; length <= kMaxRelaidPacket; ++length) {
        Bytes p = patternPacket(length);
        Bytes q = relay(p);
        ASSERT_FALSE(q.empty()) << length;
        std::array<std::uint8_t, kMaxRelaidPacket> restored{};
        std::size_t n = restoreRelaidPacket(q, restored.data());
        ASSERT_EQ(n, length);
        EXPECT_EQ(Bytes(restored.begin(), restored.begin() + static_cast<std::ptrdiff_t>(n)), p);
    }
}

TEST(RelaidDatagram, PacketsOutsideTheRecordSizesAreNotRelaid) {
    EXPECT_TRUE(relay(patternPacket(kMaxRelaidPacket + 1)).empty());
    EXPECT_TRUE(relay(patternPacket(212)).empty());
    EXPECT_TRUE(relay(patternPacket(3)).empty());
    std::array<std::uint8_t, kMaxRelaidPacket> out{};
    EXPECT_EQ(restoreRelaidPacket(Bytes{1, 2}, out.data()), 0u);
    EXPECT_EQ(restoreRelaidPacket(Bytes{1, 2, 50, 4, 5}, out.data()), 0u);  // too short
    // A 20-byte packet gives a record of 18 bytes, so its zero terminator sits at index 19.
    Bytes notTerminated = relay(patternPacket(20));
    notTerminated[19] = 1;
    EXPECT_EQ(restoreRelaidPacket(notTerminated, out.data()), 0u);
}

// A tail is 2 to 4 bytes counting up to 0xFF. A last byte of 0xFD with the tail FE FF would make
// FB FC FD FE FF one countdown, measured as 0. The test nonetheless demands 3 for every last byte.
TEST(MarkerTail, CountsUpToFFAndIsFoundExactlyWhateverTheLastByte) {
    seedRand15(3);
    std::set<std::size_t> tailLengths;
    for (int last = 0; last <= 0xFF; ++last) {
        for (int draw = 0; draw < 12; ++draw) {
            std::array<std::uint8_t, 3 + kMaxMarkerTail> d{0xFB, 0xFC,
                                                           static_cast<std::uint8_t>(last)};
            std::size_t n = appendMarkerTail(d.data(), 3);
            std::size_t tail = n - 3;
            ASSERT_GE(tail, 2u);
            ASSERT_LE(tail, 4u);
            tailLengths.insert(tail);
            for (std::size_t i = 0; i < tail; ++i) EXPECT_EQ(d[3 + i], 0x100 - tail + i);
            EXPECT_EQ(lengthWithoutMarkerTail(std::span(d.data(), n)), 3u) << "last byte " << last;
        }
    }
    EXPECT_EQ(tailLengths, (std::set<std::size_t>{2, 3, 4}));
}

TEST(MarkerTail, LengthWithoutTailTakesTheLongestCountdownOfTwoOrMore) {
    struct Case {
        Bytes datagram;
        std::size_t expected;
    };
    Bytes countdown;
    for (int b = 0; b <= 0xFF; ++b) countdown.push_back(static_cast<std::uint8_t>(b));
    // Only a run of two or more consecutive values ending in 0xFF is cut. A lone FF stays, and FC
    // FE FF loses only FE FF. The 256-byte run 00..FF is taken whole, leaving 0.
    const Case cases[] = {
        {{}, 0},
        {{0xFF}, 1},
        {{0x10, 0xFF}, 2},
        {{0xFE, 0xFF}, 0},
        {{0x01, 0xFD, 0xFE, 0xFF}, 1},
        {{0x01, 0xFC, 0xFE, 0xFF}, 2},
        {{0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF}, 0},
        {{0x07, 0xFF, 0xFE}, 3},
        {countdown, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lengthWithoutMarkerTail(c.datagram), c.expected) << c.datagram.size();
    }
}

}  // namespace
}  // namespace talvo
