/*
 * Checks parseTextRegistration on line-based registrations that start with a complete REG2U user
 * line: a full first registration, a refresh with the user alone, stopping at the first line that
 * does not belong, and rejecting input that lacks a proper user line. startsAsTextRegistration
 * must see the whole REG2U= marker.
 */
#include "sim/text_registration.h"

#include <gtest/gtest.h>

#include "tests/sim/sim_test_support.h"

namespace talvo::sim {
namespace {

using test::bytesOf;

std::optional<TextRegistration> parse(std::string_view text) {
    Bytes bytes = bytesOf(text);
    return parseTextRegistration(bytes.data(), bytes.size());
}

TEST(TextRegistrationTest, ReadsTheFirstRegistrationOfASession) {
    // The bytes after the last CRLF line are ignored.
    auto r = parse("REG2U=1001\r\nC=5550100\r\nP=1234\r\nO=47213\r\nPCD\r\n\x9c\x21padding");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->user, "1001");
    EXPECT_EQ(r->callerId, "5550100");
    EXPECT_EQ(r->pin, "1234");
    EXPECT_EQ(r->operatorCode, "47213");
    // The bare PCD line sets clientTag.
    EXPECT_TRUE(r->clientTag);
    EXPECT_FALSE(r->refreshOnly());
}

TEST(TextRegistrationTest, ARefreshCarriesTheUserAlone) {
    auto r = parse("REG2U=1001\r\n\x17\xa2\x5b");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->user, "1001");
    EXPECT_TRUE(r->refreshOnly());
    EXPECT_FALSE(r->pin);
}

TEST(TextRegistrationTest, StopsAtTheFirstLineThatIsNotPartOfIt) {
    struct Case {
        std::string_view text;
        bool hasPin;
        bool clientTag;
    };
    // A repeated key, an unknown key, a line without CRLF, a NUL inside a value or an empty line
    // each end the reading there, so a PCD after it never sets clientTag.
    const Case cases[] = {
        {"REG2U=1001\r\nP=1234\r\nP=9999\r\nPCD\r\n", true, false},  // a repeated line ends it
        {"REG2U=1001\r\nX=1\r\nP=1234\r\nPCD\r\n", false, false},
        {"REG2U=1001\r\nP=1234\r\nPCD", true, false},  // unterminated tail
        {std::string_view("REG2U=1001\r\nP=12\0 4\r\nPCD\r\n", 26), false, false},
        {"REG2U=1001\r\nP=1234\r\n\r\nPCD\r\n", true, false},
    };
    for (const Case& c : cases) {
        auto r = parse(c.text);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(r->pin.has_value(), c.hasPin) << c.text;
        EXPECT_EQ(r->clientTag, c.clientTag) << c.text;
    }
}

TEST(TextRegistrationTest, RejectsWhatDoesNotStartWithACompleteUserLine) {
    for (const char* text : {"", "REG2U=1001", "REG2U", "reg2u=1001\r\n", " REG2U=1001\r\n",
                             "P=1234\r\nREG2U=1001\r\n"})
        EXPECT_FALSE(parse(text)) << text;
    // A user of 100 characters is rejected.
    EXPECT_FALSE(parse("REG2U=" + std::string(100, 'u') + "\r\n"));
    const Bytes start = bytesOf("REG2U=");
    EXPECT_TRUE(startsAsTextRegistration(start.data(), start.size()));
    // One byte short of the six-byte marker is not enough.
    EXPECT_FALSE(startsAsTextRegistration(start.data(), start.size() - 1));
}

}  // namespace
}  // namespace talvo::sim
