// The SMS server's messages: the request's bytes, and the result reader over good, odd and
// broken datagrams.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "services/sms_messages.h"

namespace talvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps only the low byte of each value, so callers can pass shifts and sizes without casting.
Bytes bytesOf(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

void append(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

TEST(SmsMessagesTest, RequestCarriesItsFiveAttributesInOrderWithExactLengths) {
    // The first attribute, "47213", is not an argument: the builder adds it on its own.
    Bytes request = buildSmsRequest("1001", "8801", "0171", "Hi");
    // Header: two type bytes, then a 16-bit big-endian length of 39, which is five attribute
    // headers of 4 bytes (20) plus values of 5+4+4+4+2 bytes (19).
    Bytes expected = bytesOf({0x01, 0x01, 0x00, 39});
    auto attribute = [&](int type, const std::string& value) {
        // The length's high byte is 0 here because every value is shorter than 256 bytes.
        Bytes head = bytesOf({type >> 8, type & 0xFF, 0, static_cast<int>(value.size())});
        expected.insert(expected.end(), head.begin(), head.end());
        append(expected, value);
    };
    attribute(0x0104, "47213");
    attribute(0x0105, "1001");
    attribute(0x0106, "8801");
    attribute(0x0102, "0171");
    attribute(0x0103, "Hi");
    EXPECT_EQ(request, expected);
    EXPECT_EQ(request.size(), 4u + 39u);
}

TEST(SmsMessagesTest, LongTextIsCutSoTheLengthFieldStaysTrue) {
    // 70 000 bytes cannot fit a 16-bit length, so the builder cuts the text and the announced
    // length (bytes 2 and 3, big-endian) must still equal the bytes that follow.
    Bytes request = buildSmsRequest("1001", "8801", "0171", std::string(70000, 'x'));
    ASSERT_GE(request.size(), 4u);
    std::size_t announced = (request[2] << 8) | request[3];
    EXPECT_EQ(announced, request.size() - 4);
}

struct ResultCase {
    std::string name;
    Bytes datagram;
    std::optional<SmsResult> expected;
    std::string text;
};

// Lets gtest name the case in failure output instead of dumping its bytes.
void PrintTo(const ResultCase& c, std::ostream* out) {
    *out << c.name;
}

// A result datagram: the two-byte code, then one attribute of type 0x0102 with a two-byte length
// holding the number; the length's high byte is 0, so numbers stay under 256 bytes.
Bytes destination(int code, const std::string& number) {
    Bytes out = bytesOf({code >> 8, code & 0xFF, 0x01, 0x02, 0, static_cast<int>(number.size())});
    append(out, number);
    return out;
}

Bytes withOtherHeaderFirst() {
    // A header of another type is passed by its four bytes alone, its value is not skipped.
    Bytes out = bytesOf({0x04, 0x01, 0x04, 0x03, 0x00, 0x02, 0x01, 0x02, 0x00, 0x04});
    append(out, "0171");
    return out;
}

class SmsResultTest : public ::testing::TestWithParam<ResultCase> {};

TEST_P(SmsResultTest, ReadsWhatTheDatagramHolds) {
    const ResultCase& c = GetParam();
    // Only a datagram too short for the two-byte code gives no result; a cut header or a value
    // running past the end keeps the code and drops the destination.
    auto result = readSmsResult(c.datagram.data(), c.datagram.size());
    ASSERT_EQ(result.has_value(), c.expected.has_value());
    if (!result) return;
    EXPECT_EQ(result->code, c.expected->code);
    EXPECT_EQ(result->destination, c.expected->destination);
    // Without a destination the text stops after "SMS Sent".
    EXPECT_EQ(smsResultText(*result), c.text);
}

// Traced: the 80-digit number comes back cut to 49 digits, and the unknown code 0x0499 reads as
// failed.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, SmsResultTest,
    ::testing::Values(
        ResultCase{"Sent", destination(0x0401, "01712345678"), SmsResult{0x0401, "01712345678"},
                   "SMS Sent to 01712345678"},
        ResultCase{"Failed", destination(0x0402, "0171"), SmsResult{0x0402, "0171"},
                   "SMS Failed to 0171"},
        // A code the phone does not know counts as failed, and says so.
        ResultCase{"OtherCode", destination(0x0499, "0171"), SmsResult{0x0499, "0171"},
                   "SMS Failed to 0171"},
        ResultCase{"OtherHeaderFirst", withOtherHeaderFirst(), SmsResult{0x0401, "0171"},
                   "SMS Sent to 0171"},
        ResultCase{"CodeOnly", bytesOf({0x04, 0x01}), SmsResult{0x0401, std::nullopt}, "SMS Sent"},
        ResultCase{"TooShort", bytesOf({0x04}), std::nullopt, ""},
        ResultCase{"HeaderCut", bytesOf({0x04, 0x01, 0x01, 0x02, 0x00}),
                   SmsResult{0x0401, std::nullopt}, "SMS Sent"},
        ResultCase{"ValuePastTheEnd", bytesOf({0x04, 0x01, 0x01, 0x02, 0x00, 0x09, '0', '1'}),
                   SmsResult{0x0401, std::nullopt}, "SMS Sent"},
        ResultCase{"LongNumberCut", destination(0x0401, std::string(80, '7')),
                   SmsResult{0x0401, std::string(49, '7')}, "SMS Sent to " + std::string(49, '7')}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace talvo
