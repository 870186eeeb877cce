/*
 * Tests the billing helpers that turn a SIP message into display values, and the builder for the
 * text registration block. Each test passes raw message text and compares the result with literal
 * expected strings or values. No state is shared between tests.
 */
#include "sip/billing.h"

#include <gtest/gtest.h>

#include <string>

#include "sip/text_registration.h"

namespace talvo {
namespace {

// With the registered flag false, the block carries the account lines and the trailing PCD line.
// With it true, only the REG2U line remains.
TEST(TextRegistrationTest, AccountLinesOnlyUntilRegistered) {
    EXPECT_EQ(buildTextRegistration("4471", "Alice", "1234", false),
              "REG2U=4471\r\nC=Alice\r\nP=1234\r\nO=47213\r\nPCD\r\n");
    EXPECT_EQ(buildTextRegistration("4471", "Alice", "1234", true), "REG2U=4471\r\n");
}

// The C= line is dropped here: the caller name "alice" differs only in case from the start of the
// user name "Alice4471".
TEST(TextRegistrationTest, CallerIdInsideTheUserNameIsLeftOut) {
    EXPECT_EQ(buildTextRegistration("Alice4471", "alice", "1234", false),
              "REG2U=Alice4471\r\nP=1234\r\nO=47213\r\nPCD\r\n");
}

// When both billing headers are present, the balance comes from the Total-Limit header even though
// it is listed first. The third case shows that header names match in any case and that the
// currency is read to the end of its line, so the trailing "total-limit=9" stays in it. A header
// without the fields gives empty amount and currency, which leaves two spaces.
TEST(BillingTest, BalanceText) {
    const std::pair<const char*, const char*> cases[] = {
        {"SIP/2.0 200 OK\r\nPortaBilling: available-funds:12.50 Currency=USD\r\n\r\n",
         "Balance: 12.50 USD"},
        {"SIP/2.0 200 OK\r\nOrvaSwitchPlus: Total-Limit=3.75 Currency=EUR\r\n"
         "PortaBilling: available-funds:12.50 Currency=USD\r\n\r\n",
         "Balance: 3.75 EUR"},
        {"SIP/2.0 200 OK\r\norvaswitchplus: Currency=GBP total-limit=9\r\n\r\n",
         "Balance: 9 GBP total-limit=9"},
        {"SIP/2.0 200 OK\r\nPortaBilling: nothing useful\r\n\r\n", "Balance:  "},
    };
    for (const auto& [message, text] : cases)
        EXPECT_EQ(billingBalanceText(message), text) << message;
    // A message with neither billing header yields no value at all, rather than an empty text.
    EXPECT_FALSE(billingBalanceText("SIP/2.0 200 OK\r\nCSeq: 2 REGISTER\r\n\r\n"));
}

// The accepted range is 30 to 3600, so 20 and 3601 are rejected. Spaces inside the digits are
// skipped, so "1 2 0" reads as 120. The line must end in CRLF, and a NUL before it rejects the
// value. The text after the colon and space must stay under 50 characters: 47 spaces plus "60" is
// 49 and passes, while 48 spaces plus "60" is 50 and fails. Forty nines overflow and are rejected,
// and a plain Expires header is not matched.
TEST(BillingTest, MinExpires) {
    const std::pair<std::string, std::optional<int>> cases[] = {
        {"Min-Expires: 120\r\n", 120},
        {"min-expires: 30\r\n", 30},
        {"Min-Expires: 3600\r\n", 3600},
        {"Min-Expires: 20\r\n", std::nullopt},
        {"Min-Expires: 3601\r\n", std::nullopt},
        {"Min-Expires: 1 2 0\r\n", 120},
        {"Min-Expires: 120", std::nullopt},
        {std::string("Min-Expires: 120\0\r\n", 19), std::nullopt},
        {"Min-Expires: " + std::string(49, ' ') + "\r\n", std::nullopt},
        {"Min-Expires: " + std::string(48, ' ') + "60\r\n", std::nullopt},
        {"Min-Expires: " + std::string(47, ' ') + "60\r\n", 60},
        {"Min-Expires: " + std::string(40, '9') + "\r\n", std::nullopt},
        {"Expires: 120\r\n", std::nullopt},
    };
    for (const auto& [message, expiry] : cases)
        EXPECT_EQ(readMinExpires(message), expiry) << message;
}

// Talk time is given in seconds and shown as minutes, a colon, unpadded seconds and "m". For
// example, 125 becomes "2:5 m". A rate that does not start with a digit or dot, such as "USD0.05",
// is kept but not shown. An unreadable or missing talk time gives "0:0 m". An overflowing value is
// clamped to 2147483647 seconds, which is 35791394 × 60 + 7, hence "35791394:7 m".
TEST(BillingTest, RateAndTalkTime) {
    struct Case {
        const char* message;
        const char* rate;
        const char* talkTime;
        bool rateShown;
        bool afterProgress;
    };
    const Case cases[] = {
        {"Rate=0.05 USD/min\r\nTalkTime=125\r\n", "0.05", "2:5 m", true, true},
        {"X: Rate=.9 TalkTime=3600 \r\n", ".9", "60:0 m", true, true},
        {"Rate=USD0.05\r\nTalkTime=abc\r\n", "USD0.05", "0:0 m", false, false},
        {"CSeq: 1 INVITE\r\n", "", "0:0 m", false, false},
        {"TalkTime=99999999999999999999\r\n", "", "35791394:7 m", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        RateAndTalkTime read = readRateAndTalkTime(c.message);
        EXPECT_EQ(read.rate, c.rate);
        EXPECT_EQ(read.talkTime, c.talkTime);
        EXPECT_EQ(read.rateShown, c.rateShown);
        EXPECT_EQ(read.talkTimeShownAfterProgress, c.afterProgress);
        // The after-success flag is expected to be true in every case, whatever the message holds.
        EXPECT_TRUE(read.talkTimeShownAfterSuccess);
    }
}

}  // namespace
}  // namespace talvo
