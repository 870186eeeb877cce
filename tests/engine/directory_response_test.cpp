/*
 * Tests parseDirectoryResponse, which reads a header of the mode's size followed by
 * type-length-value attributes scrambled with that header. AnswerBuilder encodes such answers.
 * parse copies each one into an exactly sized buffer and returns the updated ServiceRecord, the
 * destination endpoint (preset to kUnset so an untouched one shows) and the DirectoryAnswer. A
 * table of attribute cases runs in both header forms. Further tests cover a known switch, a zero
 * switch that stops reading, attribute order, clamping, the exclusive-or port redraw and truncated
 * input.
 */
#include "engine/directory_response.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/directory_request.h"
#include "platform/win_rand.h"

namespace talvo {
namespace {

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes be16(std::uint16_t value) {
    // Big-endian 16 bits. For example, 5060 becomes 0x13 0xC4.
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
}

// Concatenation. `a` is taken by value, so chained additions build a fresh vector without changing
// their operands.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Port then address, as 0x8801 and 0x7001 carry them.
Bytes portAddress(std::uint16_t port, std::uint32_t address) {
    // The address is split into its high and low halves, each written big-endian, after the port.
    return be16(port) + be16(static_cast<std::uint16_t>(address >> 16)) +
           be16(static_cast<std::uint16_t>(address & 0xFFFF));
}

// Family, port, address, as 0x8001, 0x8005 and 0x8013 carry them.
Bytes familyPortAddress(std::uint16_t port, std::uint32_t address) {
    // A family value of 1 comes before the port and address.
    return be16(1) + portAddress(port, address);
}

// Encodes an answer the way the directory sends it: a header of the mode's size, then the
// attributes scrambled with it.
class AnswerBuilder {
  public:
    // The header bytes are 0x5A + 37·i cut to a byte. For example, i = 1 gives 0x7F and i = 7
    // gives 349 − 256 = 0x5D. The mode picks the header size, and that size is also the scramble
    // key length.
    explicit AnswerBuilder(int mode) : key_(mode == 2 ? kMode2HeaderSize : kMode1HeaderSize) {
        for (std::size_t i = 0; i < key_; ++i)
            bytes_.push_back(static_cast<std::uint8_t>(0x5A + 37 * i));
    }
    AnswerBuilder& add(std::uint16_t type, const Bytes& value) {
        // The length field is the value size cut to 16 bits. The largest value in the table, 600
        // bytes, fits.
        return raw(be16(type) + be16(static_cast<std::uint16_t>(value.size())) + value);
    }
    AnswerBuilder& add(std::uint16_t type, const std::string& text) {
        return add(type, bytesOf(text));
    }
    // Appends bytes with no type or length. Tests use it for lengths that disagree with the data
    // and for padding.
    AnswerBuilder& raw(const Bytes& bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // Scrambles a copy, so the builder keeps its plain bytes and can be built again.
    Bytes build() const {
        Bytes out = bytes_;
        scramble(out.data(), out.size(), key_);
        return out;
    }

  private:
    std::size_t key_;
    Bytes bytes_;
};

constexpr std::uint32_t kSwitchIp = 0xC6336407;  // 198.51.100.7
// Set as the destination before parsing. A test that still sees kUnset afterwards proves the
// parser never wrote the destination.
const Ipv4Endpoint kUnset{0x01010101, 1111};

struct Parsed {
    ServiceRecord record;
    Ipv4Endpoint destination = kUnset;
    DirectoryAnswer answer;
};

// Parses from a buffer of exactly the answer's size, so a read past its end is caught by the
// sanitizers.
Parsed parse(const Bytes& datagram, int mode, ServiceRecord record = {}) {
    Parsed p;
    p.record = record;
    auto exact = std::make_unique<std::uint8_t[]>(datagram.size());
    // An empty vector's data() may be null, and memcpy from a null source is undefined even for
    // zero bytes.
    if (!datagram.empty()) std::memcpy(exact.get(), datagram.data(), datagram.size());
    p.answer = parseDirectoryResponse(exact.get(), datagram.size(), mode, p.record, p.destination);
    return p;
}

std::string prefixOf(const ServiceRecord& r) {
    // Built with prefixLength rather than a terminator, so zero bytes inside the prefix count.
    return std::string(reinterpret_cast<const char*>(r.wirePrefix), r.prefixLength);
}

struct AttributeCase {
    const char* name;
    std::uint16_t type;
    Bytes value;
    std::function<void(const Parsed&)> check;
};

// Each row checks only the fields its attribute touches. Limits shown: host, banner and wire
// prefix keep 49 bytes, the IVR number 15, the media prefix 51 and the server list 519. A key of
// exactly 20 bytes is taken and one of 21 is ignored. Several flags and numbers are taken only
// when their value has the exact expected length.
std::vector<AttributeCase> attributeCases() {
    return {
        {"0x0001 ignored", 0x0001, familyPortAddress(5060, kSwitchIp),
         [](const Parsed& p) {
             EXPECT_FALSE(p.record.switchKnown());
             EXPECT_FALSE(p.answer.writeCache);
         }},
        {"0x8001 switch", 0x8001, familyPortAddress(5060, kSwitchIp),
         [](const Parsed& p) {
             EXPECT_STREQ(p.record.switchHost, "198.51.100.7");
             EXPECT_EQ(p.record.switchPort, 5060u);
             EXPECT_EQ(p.record.switchIp, kSwitchIp);
             EXPECT_EQ(p.destination, (Ipv4Endpoint{kSwitchIp, 5060}));
             EXPECT_TRUE(p.answer.writeCache);
         }},
        {"0x8001 short", 0x8001, Bytes(7, 1),
         [](const Parsed& p) { EXPECT_FALSE(p.record.switchKnown()); }},
        {"0x8017 switch host", 0x8017, bytesOf("switch.example"),
         [](const Parsed& p) {
             EXPECT_STREQ(p.record.switchHost, "switch.example");
             EXPECT_EQ(p.destination, kUnset);
             EXPECT_TRUE(p.answer.writeCache);
         }},
        {"0x8017 cut to 49", 0x8017, Bytes(60, 'h'),
         [](const Parsed& p) {
             EXPECT_EQ(std::string(p.record.switchHost), std::string(49, 'h'));
         }},
        {"0x8801 override", 0x8801, portAddress(7000, 0xC0000205),
         [](const Parsed& p) {
             EXPECT_EQ(p.record.overridePort, 7000u);
             EXPECT_EQ(p.record.overrideAddress, 0xC0000205u);
             EXPECT_EQ(p.destination, (Ipv4Endpoint{0xC0000205, 7000}));
         }},
        {"0x8801 too short", 0x8801, Bytes(5, 9),
         [](const Parsed& p) {
             EXPECT_EQ(p.record.overridePort, 0u);
             EXPECT_EQ(p.destination, kUnset);
         }},
        {"0x8002 IVR number", 0x8002, bytesOf("12345678901234567890"),
         [](const Parsed& p) { EXPECT_STREQ(p.record.ivrNumber, "123456789012345"); }},
        {"0x8003 branding", 0x8003, bytesOf("Brand"),
         [](const Parsed& p) { EXPECT_STREQ(p.record.branding, "Brand"); }},
        {"0x8004 banner", 0x8004, bytesOf("Call home for less"),
         [](const Parsed& p) {
             EXPECT_STREQ(p.record.banner, "Call home for less");
             EXPECT_EQ(p.answer.banner, "Call home for less");
         }},
        {"0x8004 banner cut to 49", 0x8004, Bytes(70, 'b'),
         [](const Parsed& p) { EXPECT_EQ(p.answer.banner, std::string(49, 'b')); }},
        {"0x8005 SMS server", 0x8005, familyPortAddress(4000, 0xC0000206),
         [](const Parsed& p) {
             EXPECT_EQ(p.record.smsPort, 4000u);
             EXPECT_EQ(p.record.smsAddress, 0xC0000206u);
             EXPECT_EQ(p.answer.smsServer, (Ipv4Endpoint{0xC0000206, 4000}));
         }},
        {"0x8005 wrong length", 0x8005, familyPortAddress(4000, 1) + Bytes{0},
         [](const Parsed& p) {
             EXPECT_EQ(p.record.smsPort, 0u);
             EXPECT_FALSE(p.answer.smsServer);
         }},
        {"0x8013 balance server", 0x8013, familyPortAddress(316, 0xC0000207),
         [](const Parsed& p) {
             EXPECT_EQ(p.record.balancePort, 316u);
             EXPECT_EQ(p.record.balanceAddress, 0xC0000207u);
             EXPECT_EQ(p.answer.balanceServer, (Ipv4Endpoint{0xC0000207, 316}));
         }},
        {"0x7001 top-up server", 0x7001, portAddress(8888, 0xC0000208),
         [](const Parsed& p) {
             EXPECT_EQ(p.record.topUpPort, 8888u);
             EXPECT_EQ(p.record.topUpAddress, 0xC0000208u);
             EXPECT_EQ(p.answer.topUpServer, (Ipv4Endpoint{0xC0000208, 8888}));
         }},
        {"0x7001 wrong length", 0x7001, familyPortAddress(8888, 1),
         [](const Parsed& p) { EXPECT_FALSE(p.answer.topUpServer); }},
        {"0x8011 signalling mode", 0x8011, be16(2),
         [](const Parsed& p) {
             EXPECT_EQ(p.record.signallingMode, 2u);
             // Signalling mode 2 also sets this prefix. PrefixFromSignallingModeDependsOnOrder
             // shows a later 0x8019 replacing it.
             EXPECT_EQ(prefixOf(p.record), "GET / HTTP/1.1\r\n");
         }},
        {"0x8012 incoming calls", 0x8012, be16(1),
         [](const Parsed& p) { EXPECT_EQ(p.record.incomingCallsEnabled, 1u); }},
        {"0x8012 wrong length", 0x8012, Bytes{0, 1, 0},
         [](const Parsed& p) { EXPECT_EQ(p.record.incomingCallsEnabled, 0u); }},
        {"0x8016 frames per packet", 0x8016, be16(6),
         [](const Parsed& p) { EXPECT_EQ(p.record.framesPerPacket, 6u); }},
        {"0x8018 server list", 0x8018, Bytes{1, 4, '9', 0, 0x0D, 0x96},
         [](const Parsed& p) {
             EXPECT_EQ(p.answer.serverList, (Bytes{1, 4, '9', 0, 0x0D, 0x96}));
         }},
        {"0x8018 staged up to 519 bytes", 0x8018, Bytes(600, '7'),
         [](const Parsed& p) { EXPECT_EQ(p.answer.serverList, Bytes(519, '7')); }},
        {"0x8019 wire prefix", 0x8019, bytesOf("PFX"),
         [](const Parsed& p) { EXPECT_EQ(prefixOf(p.record), "PFX"); }},
        {"0x8019 cut to 49", 0x8019, Bytes(80, 'p'),
         [](const Parsed& p) { EXPECT_EQ(p.record.prefixLength, 49u); }},
        {"0x8020 wire suffix", 0x8020, Bytes{0, 1, 2},
         [](const Parsed& p) {
             EXPECT_EQ(p.record.suffixLength, 3u);
             EXPECT_EQ(p.record.wireSuffix[2], 2);
         }},
        {"0x8021 media prefix", 0x8021, Bytes(60, 'm'),
         [](const Parsed& p) {
             EXPECT_EQ(p.record.mediaPrefixLength, 51u);
             EXPECT_EQ(p.record.mediaPrefix[50], 'm');
         }},
        {"0x8022 flag", 0x8022, Bytes{0, 1},
         [](const Parsed& p) { EXPECT_EQ(p.record.rtpProt, 1); }},
        {"0x8022 flag of wrong length", 0x8022, Bytes{0, 1, 1},
         [](const Parsed& p) { EXPECT_EQ(p.record.rtpProt, 0); }},
        {"0x8023 jitter depth", 0x8023, be16(9),
         [](const Parsed& p) { EXPECT_EQ(p.record.jitterDepth, 9u); }},
        {"0x8024 flag", 0x8024, Bytes{0, 7},
         [](const Parsed& p) { EXPECT_EQ(p.record.flag8024, 7); }},
        {"0x8006 flag", 0x8006, Bytes{9, 1},
         [](const Parsed& p) { EXPECT_EQ(p.record.plainG729Label, 1); }},
        {"0x8116 flag", 0x8116, Bytes{0, 1},
         [](const Parsed& p) { EXPECT_EQ(p.record.rtpRand, 1); }},
        {"0x8216 flag", 0x8216, Bytes{0, 1},
         [](const Parsed& p) { EXPECT_EQ(p.record.rtpDup, 1); }},
        {"0x8216 flag of one byte", 0x8216, Bytes{1},
         [](const Parsed& p) { EXPECT_EQ(p.record.rtpDup, 0); }},
        {"0x8025 key of 20 bytes", 0x8025, Bytes(20, 0x42),
         [](const Parsed& p) {
             EXPECT_EQ(p.record.keyLength, 20u);
             EXPECT_EQ(p.record.wireKey[19], 0x42);
         }},
        {"0x8025 key of 21 bytes ignored", 0x8025, Bytes(21, 0x42),
         [](const Parsed& p) {
             EXPECT_EQ(p.record.keyLength, 0u);
             EXPECT_EQ(p.record.wireKey[0], 0);
         }},
        {"0x8026 exclusive-or mode", 0x8026, Bytes{},
         [](const Parsed& p) { EXPECT_EQ(p.record.wireXorMode, 1); }},
        {"unknown type skipped", 0x4242, Bytes{1, 2, 3},
         [](const Parsed& p) { EXPECT_FALSE(p.answer.writeCache); }},
    };
}

class DirectoryAttributeTest : public ::testing::TestWithParam<int> {};

TEST_P(DirectoryAttributeTest, EachAttributeOfTheTable) {
    const int mode = GetParam();
    for (const AttributeCase& c : attributeCases()) {
        SCOPED_TRACE(c.name);
        // A trailing text attribute proves the walk went on past this one.
        const bool brandingRow = c.type == 0x8003;
        // The trailing text attribute follows every row, including rows whose value is rejected.
        // Its presence proves that a rejected value is skipped by its length and reading goes on.
        Parsed p = parse(AnswerBuilder(mode)
                             .add(c.type, c.value)
                             .add(brandingRow ? 0x8002 : 0x8003, "after")
                             .build(),
                         mode);
        EXPECT_FALSE(p.answer.ignored);
        EXPECT_FALSE(p.answer.stopped);
        EXPECT_STREQ(brandingRow ? p.record.ivrNumber : p.record.branding, "after");
        c.check(p);
    }
}

// Mode 2 uses a different header size, so the same attributes are scrambled with a different key.
INSTANTIATE_TEST_SUITE_P(BothHeaderForms, DirectoryAttributeTest, ::testing::Values(1, 2));

// When the record already names a switch host, an answer is ignored entirely unless signallingMode
// is 2. Once mode 2 is set, the same bytes yield the banner and a cache write.
TEST(DirectoryResponseTest, KnownSwitchIgnoresAnswersOutsideSignallingModeTwo) {
    const Bytes answer = AnswerBuilder(1).add(0x8004, "news").build();
    ServiceRecord known;
    known.setSwitchHost("198.51.100.7");
    Parsed p = parse(answer, 1, known);
    EXPECT_TRUE(p.answer.ignored);
    EXPECT_FALSE(p.answer.writeCache);
    EXPECT_FALSE(p.answer.banner);

    known.signallingMode = 2;
    p = parse(answer, 1, known);
    EXPECT_FALSE(p.answer.ignored);
    EXPECT_EQ(p.answer.banner, "news");
    EXPECT_TRUE(p.answer.writeCache);

    // A stored port alone does not count as a known switch host.
    ServiceRecord portOnly;
    portOnly.switchPort = 5060;
    EXPECT_EQ(parse(answer, 1, portOnly).answer.banner, "news");
}

// The caller's buffer must hold the same scrambled bytes after parsing, even though the attribute
// was read in plain form.
TEST(DirectoryResponseTest, CallersBytesStayScrambled) {
    const Bytes answer = AnswerBuilder(1).add(0x8002, "999").build();
    Bytes buffer = answer;
    ServiceRecord record;
    Ipv4Endpoint destination;
    parseDirectoryResponse(buffer.data(), buffer.size(), 1, record, destination);
    EXPECT_STREQ(record.ivrNumber, "999");
    EXPECT_EQ(buffer, answer);
}

// A switch with port 0 and address 0 stops reading. The banner read before it is kept, the host
// and exclusive-or mode after it are not applied, and neither the cache nor the destination is
// written.
TEST(DirectoryResponseTest, ZeroSwitchStopsWithoutCaching) {
    Parsed p = parse(AnswerBuilder(1)
                         .add(0x8004, "before")
                         .add(0x8001, familyPortAddress(0, 0))
                         .add(0x8017, "after.example")
                         .add(0x8026, Bytes{})
                         .build(),
                     1);
    EXPECT_TRUE(p.answer.stopped);
    EXPECT_FALSE(p.answer.writeCache);
    EXPECT_EQ(p.answer.banner, "before");
    EXPECT_STREQ(p.record.switchHost, "");
    EXPECT_EQ(p.record.wireXorMode, 0);
    EXPECT_EQ(p.destination, kUnset);
}

TEST(DirectoryResponseTest, ZeroAddressWithAPortStillNamesTheSwitch) {
    Parsed p = parse(AnswerBuilder(1).add(0x8001, familyPortAddress(5060, 0)).build(), 1);
    EXPECT_FALSE(p.answer.stopped);
    EXPECT_STREQ(p.record.switchHost, "0.0.0.0");
    EXPECT_TRUE(p.answer.writeCache);
}

// The first 0x8001 wins. In a later mode-2 answer over a record that already has a switch, neither
// a new switch nor a zero one changes it or the destination. The zero switch does not stop reading
// there, and the cache is still written.
TEST(DirectoryResponseTest, SecondSwitchDoesNotReplaceTheFirst) {
    Parsed p = parse(AnswerBuilder(1)
                         .add(0x8001, familyPortAddress(5060, kSwitchIp))
                         .add(0x8001, familyPortAddress(5070, 0xC0000209))
                         .build(),
                     1);
    EXPECT_EQ(p.record.switchIp, kSwitchIp);
    EXPECT_EQ(p.destination, (Ipv4Endpoint{kSwitchIp, 5060}));

    // A later answer, read because of signalling mode 2, leaves it too; so does a zero switch.
    ServiceRecord record = p.record;
    record.signallingMode = 2;
    Parsed later = parse(AnswerBuilder(2)
                             .add(0x8001, familyPortAddress(5070, 0xC0000209))
                             .add(0x8001, familyPortAddress(0, 0))
                             .build(),
                         2, record);
    EXPECT_EQ(later.record.switchIp, kSwitchIp);
    EXPECT_STREQ(later.record.switchHost, "198.51.100.7");
    EXPECT_EQ(later.destination, kUnset);
    EXPECT_FALSE(later.answer.stopped);
    EXPECT_TRUE(later.answer.writeCache);
}

TEST(DirectoryResponseTest, ExclusiveOrModeRedrawsTheSwitchPort) {
    seedRand15(11);
    // The first three draws after seed 11, used to predict which draw sets the port.
    const int d0 = rand15(), d1 = rand15(), d2 = rand15();

    ServiceRecord xorOn;
    xorOn.wireXorMode = 1;
    seedRand15(11);
    Parsed p =
        parse(AnswerBuilder(1).add(0x8001, familyPortAddress(5060, kSwitchIp)).build(), 1, xorOn);
    // Drawn once when the switch is named and once more after the last attribute.
    EXPECT_EQ(p.destination, (Ipv4Endpoint{kSwitchIp, static_cast<std::uint16_t>(5062 + d1 % 20)}));
    EXPECT_EQ(rand15(), d2);

    // Switched on by the answer itself, over the port learned before; the port wraps.
    ServiceRecord hosted;
    hosted.setSwitchHost("198.51.100.7");
    hosted.switchPort = 65530;
    hosted.signallingMode = 2;
    seedRand15(11);
    // Padding keeps the empty 0x8026 from being the final four bytes, which would not be read.
    // With no switch attribute only one draw happens. The port wraps modulo 65536: if d0 % 20 =
    // 10, then 65542 becomes 6.
    p = parse(AnswerBuilder(2).add(0x8026, Bytes{}).raw({0}).build(), 2, hosted);
    EXPECT_EQ(p.destination.address, kUnset.address);
    EXPECT_EQ(p.destination.port, static_cast<std::uint16_t>(65532 + d0 % 20));
}

// A second 0x8005 with the wrong shape is skipped, so the SMS server from the first one stands.
TEST(DirectoryResponseTest, MisshapenServerAttributeKeepsTheServerNamedBefore) {
    Parsed p = parse(AnswerBuilder(1)
                         .add(0x8005, familyPortAddress(4000, 0xC0000206))
                         .add(0x8005, Bytes(7, 0))
                         .build(),
                     1);
    EXPECT_EQ(p.answer.smsServer, (Ipv4Endpoint{0xC0000206, 4000}));
    EXPECT_EQ(p.record.smsPort, 4000u);
}

// Mode 2 writes the HTTP prefix when it is read, so a later 0x8019 replaces it. A given prefix
// followed by mode 1 stays as it was.
TEST(DirectoryResponseTest, PrefixFromSignallingModeDependsOnOrder) {
    Parsed httpFirst = parse(AnswerBuilder(1).add(0x8011, be16(2)).add(0x8019, "ABC").build(), 1);
    EXPECT_EQ(prefixOf(httpFirst.record), "ABC");
    EXPECT_EQ(httpFirst.record.signallingMode, 2u);

    Parsed givenFirst = parse(AnswerBuilder(1).add(0x8019, "ABC").add(0x8011, be16(1)).build(), 1);
    EXPECT_EQ(prefixOf(givenFirst.record), "ABC");
    EXPECT_EQ(givenFirst.record.signallingMode, 1u);

    // Only the first two bytes count; a value too short to hold them is left alone.
    Parsed longer = parse(AnswerBuilder(1).add(0x8011, Bytes{0, 2, 9}).build(), 1);
    EXPECT_EQ(longer.record.signallingMode, 2u);
    Parsed shorter = parse(AnswerBuilder(1).add(0x8011, Bytes{2}).build(), 1);
    EXPECT_EQ(shorter.record.signallingMode, 0u);
    EXPECT_EQ(shorter.record.prefixLength, 0u);
}

// Values below 2 become 2 and values above 20 become 20. Values in between are kept.
TEST(DirectoryResponseTest, FramesPerPacketIsClamped) {
    const std::vector<std::pair<std::uint16_t, std::uint32_t>> cases = {
        {0, 2}, {1, 2}, {2, 2}, {20, 20}, {21, 20}, {65535, 20}};
    for (auto [given, taken] : cases) {
        Parsed p = parse(AnswerBuilder(1).add(0x8016, be16(given)).build(), 1);
        EXPECT_EQ(p.record.framesPerPacket, taken) << given;
    }
}

// Reading continues only while at least five bytes remain. A four-byte empty attribute at the very
// end is skipped, and one padding byte makes it read.
TEST(DirectoryResponseTest, ReadingStopsWhenFewerThanFiveBytesRemain) {
    // An empty attribute is four bytes: as the last bytes of the answer it is not read.
    Parsed tight = parse(AnswerBuilder(1).add(0x8026, Bytes{}).build(), 1);
    EXPECT_EQ(tight.record.wireXorMode, 0);
    Parsed padded = parse(AnswerBuilder(1).add(0x8026, Bytes{}).raw({0}).build(), 1);
    EXPECT_EQ(padded.record.wireXorMode, 1);
}

// Each malformed answer sits in an exactly sized buffer, so reading past its end would be caught.
// The walk must also leave no banner, no server list, no known switch and no cache write.
TEST(DirectoryResponseTest, MalformedAnswersAreReadOnlyWithinTheirBytes) {
    struct Case {
        const char* name;
        Bytes answer;
    };
    // These cover input shorter than the header, a value length beyond the data, a switch value
    // cut to three of its eight bytes, and the largest 16-bit length.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"header only", AnswerBuilder(1).build()},
        {"shorter than the header", Bytes(7, 0xEE)},
        {"value runs past the end",
         AnswerBuilder(1).raw(be16(0x8004) + be16(40) + bytesOf("abc")).build()},
        {"switch cut short",
         AnswerBuilder(1).raw(be16(0x8001) + be16(8) + Bytes{0, 1, 0x13}).build()},
        {"largest length", AnswerBuilder(1).raw(be16(0x8018) + be16(0xFFFF) + Bytes{1}).build()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p = parse(c.answer, 1);
        EXPECT_FALSE(p.answer.banner);
        EXPECT_FALSE(p.answer.serverList);
        EXPECT_FALSE(p.record.switchKnown());
        EXPECT_FALSE(p.answer.writeCache);
    }
}

// The banner's length of 200 runs past the end, so the walk ends there. The host read before it is
// kept, and the cache is still written.
TEST(DirectoryResponseTest, OverrunningAttributeEndsTheAnswerButKeepsWhatCameBefore) {
    Parsed p = parse(AnswerBuilder(1)
                         .add(0x8017, "switch.example")
                         .raw(be16(0x8004) + be16(200) + bytesOf("cut"))
                         .build(),
                     1);
    EXPECT_STREQ(p.record.switchHost, "switch.example");
    EXPECT_FALSE(p.answer.banner);
    EXPECT_TRUE(p.answer.writeCache);
}

}  // namespace
}  // namespace talvo
