// The top-up dialogue's messages: the exact bytes the phone sends (length fields included),
// the MD5 login, and how received messages are read, malformed ones among them.
#include <gtest/gtest.h>

#include <string>

#include "platform/md5.h"
#include "services/service_framing.h"
#include "services/topup_messages.h"
#include "tests/support/topup_wire.h"

namespace talvo {
namespace {

// Keeps only the low eight bits of each int, so the byte tables can be written as plain hex
// literals.
Bytes hex(std::initializer_list<int> bytes) {
    Bytes out;
    for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// Copies the characters without a terminating NUL, so joined text matches the exact bytes on the
// wire.
Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

using test::joinBytes;
using test::topUpEntry;
using test::topUpFrame;

TEST(TopUpMessagesTest, LoginAndCloseBytes) {
    // The length field counts only what follows the 4-byte message header: 0x0D = 13 = 4 + 4 for
    // the first attribute and "1001", plus 4 + 1 for the second attribute and "1".
    EXPECT_EQ(buildTopUpLogin("1001"),
              joinBytes({hex({0x01, 0x0A, 0x00, 0x0D, 0x03, 0x01, 0x00, 0x04}), text("1001"),
                         hex({0x03, 0x25, 0x00, 0x01}), text("1")}));
    EXPECT_EQ(buildTopUpClose(), hex({0x01, 0x02, 0x00, 0x00}));
}

TEST(TopUpMessagesTest, ChallengeAnswerAndCountryChoiceCarryTheMd5OfKeyUserAndPin) {
    // The digest is the MD5 hex of the key, the user and the PIN joined in that order, with no
    // separator.
    std::string digest = md5Hex("N0NCE10011234");
    EXPECT_EQ(topUpDigest("N0NCE", "1001", "1234"), digest);
    // 0x24 = 36 = a 4-byte attribute header plus the 32 hex characters of the digest; the country
    // choice below is 0x2A = 42 = 36 + 4 + 2, with the id 0x0102 written big-endian as 01 02.
    EXPECT_EQ(buildTopUpChallengeAnswer("N0NCE", "1001", "1234"),
              joinBytes({hex({0x02, 0x0F, 0x00, 0x24, 0x03, 0x02, 0x00, 0x20}), text(digest)}));
    std::string tokenDigest = md5Hex("tok10011234");
    EXPECT_EQ(buildTopUpCountryChoice("tok", "1001", "1234", 0x0102),
              joinBytes({hex({0x01, 0x0B, 0x00, 0x2A, 0x03, 0x02, 0x00, 0x20}), text(tokenDigest),
                         hex({0x03, 0x1F, 0x00, 0x02, 0x01, 0x02})}));
}

TEST(TopUpMessagesTest, PriceRequestLeavesOutAMissingServiceTypeAndCountsExactly) {
    // With no service type, only two attributes are sent: 0x0C = 12 = (4 + 2) + (4 + 2). The
    // second call adds a third of 6 bytes, giving 0x12 = 18.
    EXPECT_EQ(buildTopUpPriceRequest("10", 7, std::nullopt),
              joinBytes({hex({0x01, 0x0C, 0x00, 0x0C, 0x03, 0x06, 0x00, 0x02}), text("10"),
                         hex({0x03, 0x22, 0x00, 0x02, 0x00, 0x07})}));
    EXPECT_EQ(
        buildTopUpPriceRequest("10", 7, 0x0203),
        joinBytes({hex({0x01, 0x0C, 0x00, 0x12, 0x03, 0x06, 0x00, 0x02}), text("10"),
                   hex({0x03, 0x22, 0x00, 0x02, 0x00, 0x07, 0x03, 0x23, 0x00, 0x02, 0x02, 0x03})}));
}

TEST(TopUpMessagesTest, RequestAndStatusQueryBytes) {
    // 0x16 = 22 = 6 for the id, 8 for "0171" and 8 for "9.50"; in the status query below, each
    // transaction id gets its own attribute, giving 8 + 6 + 7 = 21 = 0x15.
    EXPECT_EQ(buildTopUpRequest(7, "0171", "9.50"),
              joinBytes({hex({0x01, 0x0D, 0x00, 0x16, 0x03, 0x22, 0x00, 0x02, 0x00, 0x07, 0x03,
                              0x05, 0x00, 0x04}),
                         text("0171"), hex({0x03, 0x06, 0x00, 0x04}), text("9.50")}));
    EXPECT_EQ(buildTopUpStatusQuery("1001", {"T1", "T22"}),
              joinBytes({hex({0x01, 0x0E, 0x00, 0x15, 0x03, 0x01, 0x00, 0x04}), text("1001"),
                         hex({0x03, 0x10, 0x00, 0x02}), text("T1"), hex({0x03, 0x10, 0x00, 0x03}),
                         text("T22")}));
}

TEST(TopUpMessagesTest, OperatorsCarryTheServiceTypesThatFollowThem) {
    // A service type attaches to the operator before it, so the leading "orphan" is dropped and
    // Robi, which has none after it, ends with an empty list.
    Bytes body = joinBytes({topUpEntry(0x0313, 9, "orphan"), topUpEntry(0x0304, 1, "Grameen"),
                            topUpEntry(0x0313, 2, "Prepaid"), topUpEntry(0x0313, 3, "Postpaid"),
                            topUpEntry(0x0304, 4, "Robi")});
    // The size is the body plus the 4-byte header, which is the whole frame.
    auto m = readTopUpMessage(topUpFrame(0x020B, body).data(), body.size() + 4);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->operators.size(), 2u);
    EXPECT_EQ(m->operators[0].entry, (TopUpEntry{1, "Grameen"}));
    EXPECT_EQ(m->operators[0].serviceTypes,
              (std::vector<TopUpEntry>{{2, "Prepaid"}, {3, "Postpaid"}}));
    EXPECT_TRUE(m->operators[1].serviceTypes.empty());
}

TEST(TopUpMessagesTest, ValuesAreCutToTheirWidthsAndEndAtANul) {
    Bytes body;
    appendAttribute(body, 0x0310, std::string(20, '7'));
    appendAttribute(body, 0x031E, std::string(20, 'd'));
    appendAttribute(body, 0x031B, std::string(200, 'm'));
    appendAttribute(body, 0x0317, "13");
    appendAttribute(body, 0x0306,
                    std::string("12\0"
                                "34",
                                5));
    appendAttribute(body, 0x0302, std::string(500, 'k'));
    Bytes m = topUpFrame(0x020D, body);
    auto read = readTopUpMessage(m.data(), m.size());
    ASSERT_TRUE(read);
    // The expected values show fixed widths: 7 characters for the id, 9 for the detail, 49 for the
    // message, 1 for the status and 99 for the key. The amount stops at its embedded NUL.
    EXPECT_EQ(*read->transactionId, std::string(7, '7'));
    EXPECT_EQ(*read->detail, std::string(9, 'd'));
    EXPECT_EQ(*read->message, std::string(49, 'm'));
    EXPECT_EQ(*read->status, "1");
    EXPECT_EQ(*read->quoteAmount, "12");
    EXPECT_EQ(read->key->size(), 99u);
}

TEST(TopUpMessagesTest, MalformedMessagesAreNotRead) {
    Bytes good = topUpFrame(0x020A, topUpEntry(0x0307, 1, "Bangladesh"));
    struct Case {
        const char* what;
        Bytes bytes;
        bool readable;
    };
    // The attribute claims 0x40 = 64 bytes, but only 3 follow, so the whole message is refused.
    Bytes lyingAttribute = topUpFrame(0x020A, hex({0x03, 0x07, 0x00, 0x40, 0x00, 0x01, 'B'}));
    // A 1-byte entry cannot hold its 2-byte id; it is skipped, but the message is still read.
    Bytes shortEntry = topUpFrame(0x020A, hex({0x03, 0x07, 0x00, 0x01, 0x00}));
    // One byte is left after a complete entry, which is fewer than a 4-byte attribute header, so
    // it is ignored.
    Bytes trailing = topUpFrame(0x020A, hex({0x03, 0x07, 0x00, 0x02, 0x00, 0x01, 0xAA}));
    Bytes longFrame = good;
    longFrame.push_back(0);
    const Case cases[] = {
        {"empty", {}, false},
        {"three bytes", hex({0x02, 0x0A, 0x00}), false},
        {"length says more than arrived", Bytes(good.begin(), good.end() - 1), false},
        {"length says less than arrived", longFrame, false},
        {"attribute runs past the end", lyingAttribute, false},
        {"entry shorter than its id", shortEntry, true},
        {"trailing bytes shorter than a header", trailing, true},
        {"unknown type", topUpFrame(0x7777, {}), true},
        {"well formed", good, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = readTopUpMessage(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(m.has_value(), c.readable);
    }
    // The too-short entry is not turned into a country.
    auto m = readTopUpMessage(shortEntry.data(), shortEntry.size());
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->countries.empty());
}

}  // namespace
}  // namespace talvo
