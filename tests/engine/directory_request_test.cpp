/*
 * Checks how directory requests are laid out and how many pseudo-random draws they use. Each test
 * records the draws a seed yields, reseeds, builds a request and compares header bytes with the
 * matching draws. It then calls rand15 once more, so an extra or missing draw in the builder shows
 * up. Attribute bytes after the header are compared after running scramble over them again, since
 * ScrambleTest shows that scramble undoes itself.
 */
#include "engine/directory_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win_rand.h"

namespace talvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The values rand15() yields after seeding with `seed`.
std::vector<int> drawsFrom(unsigned seed, std::size_t count = 64) {
    // Reseeds the generator, so callers must seed again with the same value before building the
    // request they compare.
    seedRand15(seed);
    std::vector<int> draws;
    for (std::size_t i = 0; i < count; ++i) draws.push_back(rand15());
    return draws;
}

// A seed whose first draw selects the given mode-1 message type case (r % 25 % 10).
unsigned seedForTypeCase(int typeCase) {
    // Tries seeds in order from 1 and returns the first one that fits. For example, a first draw
    // of 37 gives 37 % 25 = 12 and 12 % 10 = 2, which is type case 2.
    for (unsigned seed = 1;; ++seed)
        if (drawsFrom(seed, 1)[0] % 25 % 10 == typeCase) return seed;
}

Bytes unscrambled(Bytes request, std::size_t keyLength) {
    // Running scramble again restores the plain attributes. The first `keyLength` bytes are left
    // as they are.
    scramble(request.data(), request.size(), keyLength);
    return request;
}

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Expected plain attribute bytes. The explicit lengths keep the embedded zero bytes that a C
// string would stop at.
const Bytes kMode1Attributes = bytesOf(std::string("\x00\x03\x00\x04\x00\x00\x00\x00", 8));
const Bytes kMode1NewSwitchAttributes =
    bytesOf(std::string("\x00\x03\x00\x04\x00\x00\x00\x00"
                        "\x80\x00\x00\x05"
                        "47213"
                        "\x80\x07\x00\x01\x01"
                        "\x88\x07\x00\x01\x01"
                        "\x90\x11\x00\x04"
                        "2.12",
                        35));
const Bytes kMode2NewSwitchAttributes =
    bytesOf(std::string("\x80\x00\x00\x05"
                        "47213"
                        "\x90\x11\x00\x04"
                        "2.12"
                        "\x88\x07\x00\x01\x01",
                        22));

// Rows with a fixed type write two known bytes and use only the case draw. The others draw four
// type bytes after it.
struct TypeCase {
    int typeCase;
    int typeDraws;    // draws the message type takes, the case draw included
    Bytes fixedType;  // positions 0 and 1 when not drawn
};

TEST(DirectoryRequestTest, Mode1HeaderFollowsTheDrawOrder) {
    const std::vector<TypeCase> cases = {
        {0, 1, {0x00, 0x01}}, {1, 1, {0x00, 0x01}}, {2, 1, {0x00, 0x08}}, {3, 1, {0x00, 0x08}},
        {4, 1, {0x00, 0x00}}, {5, 1, {0x00, 0x00}}, {6, 5, {}},           {9, 5, {}},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE("type case " + std::to_string(c.typeCase));
        const unsigned seed = seedForTypeCase(c.typeCase);
        const std::vector<int> d = drawsFrom(seed);
        seedRand15(seed);
        const Bytes request = buildMode1Request(false, true);

        // Starts at 1 because d[0] is the draw that chose the type case.
        std::size_t next = 1;
        if (c.fixedType.empty()) {
            // Each drawn type byte is its draw modulo 10, filling positions 0 to 3.
            for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(request[i], d[next++] % 10);
        } else {
            EXPECT_EQ(request[0], c.fixedType[0]);
            EXPECT_EQ(request[1], c.fixedType[1]);
        }
        // The loop's increment also advances `next` on the skipped positions. Each of positions 4
        // to 19 therefore uses a draw, even the four whose bytes are fixed. For example, case 0
        // ends with next = 1 + 16 = 17.
        for (std::size_t i = 4; i < 20; ++i, ++next) {
            if (i == 5 || i == 10 || i == 13 || i == 18) continue;
            EXPECT_EQ(request[i], d[next] % 100) << "position " << i;
        }
        EXPECT_EQ(request[5], 0x03);
        EXPECT_EQ(request[10], 0xA4);
        EXPECT_EQ(request[13], 0x00);
        EXPECT_EQ(request[18], 0xBE);
        EXPECT_EQ(next, static_cast<std::size_t>(c.typeDraws) + 16);
        // The filler length is the last draw, and nothing is drawn after it.
        EXPECT_EQ(request.size(), 55u + static_cast<std::size_t>(d[next] % 50));
        EXPECT_EQ(rand15(), d[next + 1]);
    }
}

TEST(DirectoryRequestTest, Mode1AttributesUnscrambleToTheRequest) {
    seedRand15(77);
    // Without a known switch the request is a 20-byte header plus the 35 attribute bytes. With a
    // known switch only 8 attribute bytes follow.
    const Bytes fresh = buildMode1Request(false, false);
    ASSERT_EQ(fresh.size(), 55u);
    const Bytes plain = unscrambled(fresh, 20);
    EXPECT_EQ(Bytes(plain.begin() + 20, plain.end()), kMode1NewSwitchAttributes);
    // The attributes really are disguised on the wire.
    EXPECT_NE(Bytes(fresh.begin() + 20, fresh.end()), kMode1NewSwitchAttributes);

    const Bytes known = buildMode1Request(true, false);
    ASSERT_EQ(known.size(), 28u);
    const Bytes knownPlain = unscrambled(known, 20);
    EXPECT_EQ(Bytes(knownPlain.begin() + 20, knownPlain.end()), kMode1Attributes);
}

// Without trailing bytes no filler length is drawn. Mode 1 for case 0 uses 17 draws, so d[17]
// comes next; mode 2 uses 4, so d[4] comes next. This holds whether or not the switch is known.
TEST(DirectoryRequestTest, NoFillerDrawWithoutTrailingBytes) {
    for (bool switchKnown : {false, true}) {
        const unsigned seed = seedForTypeCase(0);
        const std::vector<int> d = drawsFrom(seed);
        seedRand15(seed);
        EXPECT_EQ(buildMode1Request(switchKnown, false).size(), switchKnown ? 28u : 55u);
        EXPECT_EQ(rand15(), d[17]);

        seedRand15(seed);
        EXPECT_EQ(buildMode2Request(switchKnown, false).size(), switchKnown ? 4u : 26u);
        EXPECT_EQ(rand15(), d[4]);
    }
}

// Mode 2 has a four-byte header of draws modulo 100, then draw d[4] sets the filler as d[4] % 100.
// Only the first 26 bytes are unscrambled, because the filler follows the attributes. With a known
// switch only the header and the filler remain.
TEST(DirectoryRequestTest, Mode2HeaderIsFourDrawsThenFiller) {
    const std::vector<int> d = drawsFrom(1234);
    seedRand15(1234);
    const Bytes request = buildMode2Request(false, true);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(request[i], d[i] % 100);
    EXPECT_EQ(request.size(), 26u + static_cast<std::size_t>(d[4] % 100));
    EXPECT_EQ(rand15(), d[5]);

    const Bytes plain = unscrambled(Bytes(request.begin(), request.begin() + 26), 4);
    EXPECT_EQ(Bytes(plain.begin() + 4, plain.end()), kMode2NewSwitchAttributes);

    seedRand15(1234);
    const Bytes known = buildMode2Request(true, true);
    EXPECT_EQ(known.size(), 4u + static_cast<std::size_t>(d[4] % 100));
}

TEST(ScrambleTest, KeepsTheHeaderAndUndoesItself) {
    Bytes data = {1, 2, 3, 4, 0x10, 0x20, 0x30, 0x40, 0x50};
    const Bytes original = data;
    scramble(data.data(), data.size(), 4);
    // Each byte after the header is XORed with a header byte, cycling through the header. 0x50 at
    // index 8 takes key byte 0, which is 1, and becomes 0x51. Applying the same call twice
    // restores the data.
    EXPECT_EQ(data, (Bytes{1, 2, 3, 4, 0x11, 0x22, 0x33, 0x44, 0x51}));
    scramble(data.data(), data.size(), 4);
    EXPECT_EQ(data, original);

    // A length shorter than the key, or a key length of zero, leaves the data unchanged.
    scramble(data.data(), 3, 4);  // shorter than the key
    scramble(data.data(), data.size(), 0);
    EXPECT_EQ(data, original);
}

}  // namespace
}  // namespace talvo
