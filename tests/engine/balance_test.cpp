/*
 * Checks the byte layout of the balance query, which part of a reply is shown as a balance, and
 * the frame writer and readers these rest on. As the tests show, a frame is a four-byte header
 * with a 16-bit type and then a 16-bit body length, followed by attributes that use the same
 * type-and-length header, all most significant byte first.
 */
#include "engine/balance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/service_framing.h"

namespace talvo {
namespace {

using namespace std::string_literals;

// Copies each char into Bytes, so literals built with the s suffix keep their embedded zero bytes
// and compare whole.
Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The body length counts both attributes with their headers. For "alice", 4+5 and 4+5 give 18. An
// empty name still sends its zero-length attribute, giving 13.
TEST(BalanceQueryTest, FramesOperatorCodeAndUserName) {
    EXPECT_EQ(buildBalanceQuery("alice"), bytesOf("\x02\x01\x00\x12"
                                                  "\x01\x04\x00\x05"
                                                  "47213"
                                                  "\x01\x05\x00\x05"
                                                  "alice"s));
    EXPECT_EQ(buildBalanceQuery(""), bytesOf("\x02\x01\x00\x0D"
                                             "\x01\x04\x00\x05"
                                             "47213"
                                             "\x01\x05\x00\x00"s));
}

TEST(BalanceQueryTest, LengthsAreMostSignificantByteFirst) {
    const Bytes query = buildBalanceQuery(std::string(49, 'u'));
    // Four header bytes, the operator-code attribute of 4+5, and the name attribute of 4+49.
    ASSERT_EQ(query.size(), 4u + 9u + 4u + 49u);
    EXPECT_EQ(query[2], 0x00);
    // 62 = 9 + 4 + 49, the body after the header, small enough that the high byte is zero.
    EXPECT_EQ(query[3], 62);
    // Bytes 15 and 16 are the name attribute's length, at offset 4 + 9 + 2.
    EXPECT_EQ(query[15], 0x00);
    EXPECT_EQ(query[16], 49);
}

// The shown text starts at the first ASCII digit and runs to the end or to a NUL. A reply with no
// digit shows nothing, and a 49-byte reply is still read while a 50-byte one is not.
TEST(BalanceDisplayTest, ShowsTheTextFromItsFirstDigit) {
    struct Case {
        std::string reply;
        std::optional<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"Balance: 12.50 USD", "12.50 USD"},
        {"7", "7"},
        {"no digits here", std::nullopt},
        {"", std::nullopt},
        {std::string(48, 'x') + "5", "5"},
        {std::string(49, 'x') + "5", std::nullopt},  // 50 bytes: too long to be a balance
        {"$ 3.20\0junk"s, "3.20"},                   // the display ends at a NUL
        {"\xB0\xFF 9"s, "9"},                        // bytes above 0x7F are not digits
    };
    // Streaming the reply names the case that failed.
    for (const Case& c : cases) EXPECT_EQ(balanceTextToShow(c.reply), c.shown) << c.reply;
}

// The frame is 14 bytes: a 4-byte header, 4+2 for "to" and 4+0 for the empty value, so the
// announced body length is 10.
TEST(ServiceFramingTest, ReaderStaysWithinTheMessage) {
    const Bytes message =
        ServiceFrameWriter(0x0101).add(0x0102, "to").add(0x0103, std::string_view{}).finish();
    auto header = readFrameHeader(message.data(), message.size());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->type, 0x0101);
    EXPECT_EQ(header->length, message.size() - 4);

    // The reader starts at offset 4, just past the frame header.
    AttributeReader reader(message.data(), message.size(), 4);
    auto first = reader.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, 0x0102);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first->value), first->length), "to");
    auto second = reader.next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->length, 0u);
    EXPECT_FALSE(reader.next());
    // Running out exactly at the end of the message is not an overrun.
    EXPECT_FALSE(reader.overran());

    // A value reaching one byte past the end yields nothing and says so.
    const Bytes cut(message.begin(), message.begin() + 9);
    // These 9 bytes hold the header, the first attribute's header and only one of its two value
    // bytes.
    AttributeReader overrun(cut.data(), cut.size(), 4);
    EXPECT_FALSE(overrun.next());
    EXPECT_TRUE(overrun.overran());

    // Three bytes are too few for the 4-byte header.
    EXPECT_FALSE(readFrameHeader(message.data(), 3));
}

TEST(ServiceFramingTest, OversizedValuesAreCutToWhatTheLengthCanSay) {
    // A 70000-byte value is longer than a 16-bit length can state, so only 65535 bytes of it are
    // written.
    const Bytes message = ServiceFrameWriter(1).add(2, std::string(70000, 'v')).finish();
    ASSERT_EQ(message.size(), 4u + 4u + 65535u);
    EXPECT_EQ(readBe16(message.data() + 2), 0xFFFF);  // body of 65539 bytes announced as 65535
    EXPECT_EQ(readBe16(message.data() + 6), 0xFFFF);
}

}  // namespace
}  // namespace talvo
