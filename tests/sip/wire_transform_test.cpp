/*
 * Tests the SIP datagram framing in both directions: what wrapForSend produces, operatorUnwrap
 * must read back, and what operatorWrap produces, unwrapReceived must decode. It covers additive
 * mode, with a repeating key, and xor mode, with a drawn prefix. Padding is checked by reseeding
 * rand15 and replaying its draws in the sender's order, so any change to that order breaks these
 * expectations.
 */
#include "sip/wire_transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win_rand.h"
#include "sim/operator_wire.h"

namespace talvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// settings() only points into these buffers, so a Wire must outlive every WireSettings taken from
// it and must not be resized while one is in use.
struct Wire {
    Bytes prefix;
    Bytes suffix;
    Bytes key;
    bool xorMode = false;

    WireSettings settings() const {
        return WireSettings{prefix.data(), prefix.size(), suffix.data(), suffix.size(),
                            key.data(),    key.size(),    xorMode};
    }
};

Bytes phoneSends(const Wire& wire, const Bytes& message) {
    Bytes out;
    wrapForSend(wire.settings(), message.data(), message.size(), out);
    return out;
}

// unwrapReceived decodes in place and returns the decoded length; the resize drops the framing and
// padding that trail it.
Bytes phoneReceives(const Wire& wire, Bytes datagram) {
    datagram.resize(unwrapReceived(wire.settings(), datagram.data(), datagram.size()));
    return datagram;
}

const Bytes kSipText = bytesOf("REGISTER sip:203.0.113.5 SIP/2.0\r\nCSeq: 2 REGISTER\r\n\r\n");

struct WireCase {
    const char* name;
    Wire wire;
};

// In xor mode the sent prefix is made of drawn bytes, as the xor layout test shows, so only the
// length of the prefix setting reaches the wire.
const WireCase kWires[] = {
    {"additive", {{0x31, 0x32, 0x33}, {}, {0x07, 0x90, 0xff, 0x01, 0x00}, false}},
    {"additiveWithSuffix", {{0x41}, {0x5a, 0x5b}, {0x07, 0x90, 0xff}, false}},
    {"additiveWithoutKey", {{0x41, 0x42}, {0x5a}, {}, false}},
    {"xor", {{0, 0, 0, 0}, {}, {0x07}, true}},
    {"xorWithSuffixSetting", {{0}, {0x5a, 0x5b}, {}, true}},
};

TEST(WireTransformTest, OperatorReadsWhatThePhoneSends) {
    for (const auto& c : kWires) {
        SCOPED_TRACE(c.name);
        for (unsigned seed : {1u, 7u, 12345u}) {
            seedRand15(seed);
            Bytes sent = phoneSends(c.wire, kSipText);
            Bytes read;
            operatorUnwrap(c.wire.settings(), sent.data(), sent.size(), read);
            // The text comes first; what trails it is the suffix (additive) and the padding.
            ASSERT_GE(read.size(), kSipText.size());
            EXPECT_EQ(Bytes(read.begin(), read.begin() + kSipText.size()), kSipText);
            std::size_t trailer = read.size() - kSipText.size();
            // Padding is rand15() % 100, so 0 to 99 bytes; xor mode sends no suffix.
            std::size_t suffix = c.wire.xorMode ? 0 : c.wire.suffix.size();
            EXPECT_GE(trailer, suffix);
            EXPECT_LT(trailer, suffix + 100);
        }
    }
}

TEST(WireTransformTest, PhoneReadsWhatTheOperatorSendsForEveryCarriableByte) {
    Bytes everyByte;
    for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<std::uint8_t>(b));
    for (const auto& c : kWires) {
        SCOPED_TRACE(c.name);
        Wire wire = c.wire;
        Bytes text = everyByte;
        // The receiver gives one less than the modular difference when that difference goes below
        // zero, so with a nonzero key byte k no received r decodes to 0xFF: r >= k would need r =
        // 0xFF + k, and r < k would need r = k. The last byte sits at index 255, and 255 % 5 = 255
        // % 3 = 0 picks 0x07, so 0xFF is dropped for both keyed wires and kept only for the
        // keyless one.
        if (!wire.xorMode) {
            // 0xFF only where the key byte is zero (or there is no key).
            text.pop_back();
            if (wire.key.empty() || wire.key[text.size() % wire.key.size()] == 0)
                text.push_back(0xff);
        }
        Bytes sent;
        EXPECT_TRUE(operatorWrap(wire.settings(), text.data(), text.size(), sent));
        EXPECT_EQ(phoneReceives(wire, sent), text);
    }
}

TEST(WireTransformTest, OperatorReportsAByteThePhoneCannotDecode) {
    Wire wire{{0x41}, {}, {0x07, 0x00}, false};
    Bytes sent;
    Bytes atZeroKey{0x30, 0xff};  // second position has key byte 0: carried
    EXPECT_TRUE(operatorWrap(wire.settings(), atZeroKey.data(), atZeroKey.size(), sent));
    EXPECT_EQ(phoneReceives(wire, sent), atZeroKey);

    // Position 0 uses key byte 0x07, so operatorWrap reports the 0xFF there by returning false.
    Bytes atKey{0xff, 0x30};
    EXPECT_FALSE(operatorWrap(wire.settings(), atKey.data(), atKey.size(), sent));
}

TEST(WireTransformTest, ReceivingLosesOneMoreWhenTheDifferenceGoesBelowZero) {
    Wire wire{{0xaa}, {}, {0x07}, false};
    // Key 0x07: 0x05 - 0x07 = -2, which is 0xFE modulo 256, and one less gives 0xFD; 0x07 and 0x08
    // give 0 and 1 unchanged.
    EXPECT_EQ(phoneReceives(wire, {0xaa, 0x05}), (Bytes{0xfd}));
    EXPECT_EQ(phoneReceives(wire, {0xaa, 0x07}), (Bytes{0x00}));
    EXPECT_EQ(phoneReceives(wire, {0xaa, 0x08}), (Bytes{0x01}));
}

TEST(WireTransformTest, AdditiveSendingLaysOutPrefixTextSuffixThenPadding) {
    Wire wire{{0x50, 0x51}, {0x60}, {0x01, 0xff}, false};
    Bytes message{0x10, 0x20, 0x30};
    seedRand15(99);
    Bytes sent = phoneSends(wire, message);

    seedRand15(99);
    std::size_t padding = static_cast<std::size_t>(rand15() % 100);
    // Each text byte gets the key byte at its position added modulo 256, with the key cycling:
    // 0x10+0x01=0x11, 0x20+0xFF=0x11F kept as 0x1F, 0x30+0x01=0x31. The suffix follows unchanged.
    Bytes expected{0x50, 0x51, 0x11, 0x1f, 0x31, 0x60};
    for (std::size_t i = 0; i < padding; ++i)
        expected.push_back(static_cast<std::uint8_t>(rand15()));
    EXPECT_EQ(sent, expected);
}

TEST(WireTransformTest, XorSendingDrawsPrefixThenPaddingCountThenPaddingBytes) {
    Wire wire{{0, 0, 0}, {0x60}, {0x07}, true};
    Bytes message{0x10, 0x20, 0x30, 0x40};
    seedRand15(4242);
    Bytes sent = phoneSends(wire, message);

    seedRand15(4242);
    Bytes prefix;
    // Draw order: the prefix bytes, each in 1..135, then the padding count, then the padding
    // bytes. The text is xored with the drawn prefix, cycling every three bytes; neither the key
    // nor the suffix appears.
    for (int i = 0; i < 3; ++i) prefix.push_back(static_cast<std::uint8_t>(rand15() % 135 + 1));
    std::size_t padding = static_cast<std::size_t>(rand15() % 100);
    Bytes expected = prefix;
    for (std::size_t i = 0; i < message.size(); ++i)
        expected.push_back(static_cast<std::uint8_t>(message[i] ^ prefix[i % 3]));
    for (std::size_t i = 0; i < padding; ++i)
        expected.push_back(static_cast<std::uint8_t>(rand15()));
    EXPECT_EQ(sent, expected);
    for (std::uint8_t b : prefix) {
        EXPECT_GE(b, 1);
        EXPECT_LE(b, 135);
    }
}

TEST(WireTransformTest, PaddingNeverReachesTheCeiling) {
    Wire wire{{0x41}, {}, {0x07}, false};
    // Total lengths (prefix plus text) run from 120 below the ceiling to 2 above it. At or above
    // the ceiling no padding is added.
    for (std::size_t length = kPaddingCeiling - 120; length <= kPaddingCeiling + 2; ++length) {
        Bytes message(length - 1, 'x');  // the prefix makes up the rest
        for (unsigned seed = 1; seed <= 5; ++seed) {
            seedRand15(seed);
            std::size_t size = phoneSends(wire, message).size();
            if (length >= kPaddingCeiling)
                EXPECT_EQ(size, length);
            else
                EXPECT_LT(size, kPaddingCeiling);
        }
    }
}

TEST(WireTransformTest, WithoutPrefixTextPassesUnchangedAndNothingIsDrawn) {
    for (bool xorMode : {false, true}) {
        Wire wire{{}, {0x60}, {0x07}, xorMode};
        seedRand15(5);
        Bytes sent = phoneSends(wire, kSipText);
        // This draw matches a fresh seed's first draw only if sending drew nothing.
        int next = rand15();
        seedRand15(5);
        EXPECT_EQ(next, rand15());
        EXPECT_EQ(sent, kSipText);
        EXPECT_EQ(phoneReceives(wire, kSipText), kSipText);

        Bytes relayed;
        EXPECT_TRUE(operatorWrap(wire.settings(), kSipText.data(), kSipText.size(), relayed));
        EXPECT_EQ(relayed, kSipText);
        operatorUnwrap(wire.settings(), kSipText.data(), kSipText.size(), relayed);
        EXPECT_EQ(relayed, kSipText);
    }
}

TEST(WireTransformTest, DatagramsShorterThanTheirFramingDecodeToNothing) {
    Wire additive{{1, 2, 3}, {4, 5}, {0x07}, false};
    Wire xorWire{{1, 2, 3}, {}, {}, true};
    struct Case {
        const Wire* wire;
        Bytes datagram;
        std::size_t length;
    };
    // A datagram no longer than its prefix plus suffix (additive) or its prefix (xor) decodes to
    // nothing, and one byte more decodes to one byte. operatorUnwrap is only held to never growing
    // its input.
    const Case cases[] = {
        {&additive, {}, 0},
        {&additive, {1, 2}, 0},
        {&additive, {1, 2, 3, 4, 5}, 0},
        {&additive, {1, 2, 3, 0x50, 4, 5}, 1},
        {&xorWire, {}, 0},
        {&xorWire, {1, 2}, 0},
        {&xorWire, {1, 2, 3}, 0},
        {&xorWire, {1, 2, 3, 0x51}, 1},
    };
    for (const auto& c : cases) {
        Bytes datagram = c.datagram;
        EXPECT_EQ(unwrapReceived(c.wire->settings(), datagram.data(), datagram.size()), c.length);
        Bytes read;
        operatorUnwrap(c.wire->settings(), c.datagram.data(), c.datagram.size(), read);
        EXPECT_LE(read.size(), c.datagram.size());
    }
}

}  // namespace
}  // namespace talvo
