/*
 * Reads billing figures from the text of switch answers with the shared header helpers and turns
 * them into display strings or range-checked numbers; every digit run is accumulated through
 * addDigit, so overlong numbers saturate at INT_MAX instead of overflowing.
 */
#include "sip/billing.h"

#include <climits>

#include "platform/text_search.h"

namespace talvo {
namespace {

// kBillingLimit and kRateLimit cap how much of a header value is copied, kMinExpiresReach is how
// many characters after the Min-Expires name are scanned, and kMinExpiry..kMaxExpiry is the
// accepted range in seconds.
constexpr std::size_t kBillingLimit = 256;
constexpr std::size_t kMinExpiresReach = 50;
constexpr std::size_t kRateLimit = 150;
constexpr int kMinExpiry = 30;
constexpr int kMaxExpiry = 3600;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Adds a decimal digit, holding at INT_MAX rather than overflowing.
int addDigit(int value, char digit) {
    int d = digit - '0';
    // value*10+d stays within INT_MAX exactly when value <= (INT_MAX-d)/10: value 214748364 with
    // digit 7 gives 2147483647, while digit 8 hits the limit and returns INT_MAX.
    if (value > (INT_MAX - d) / 10) return INT_MAX;
    return value * 10 + d;
}

}  // namespace

std::optional<std::string> billingBalanceText(std::string_view message) {
    std::string value;
    std::string_view amountName;
    // When both headers are present, the OrvaSwitchPlus one wins.
    if (containsNoCase(message, "OrvaSwitchPlus:") != kNotFound) {
        copyHeaderValue(message, "OrvaSwitchPlus:", value, kBillingLimit);
        amountName = "Total-Limit=";
    } else if (containsNoCase(message, "PortaBilling:") != kNotFound) {
        copyHeaderValue(message, "PortaBilling:", value, kBillingLimit);
        amountName = "available-funds:";
    } else {
        return std::nullopt;
    }
    // For a value "Total-Limit=12.50 Currency=USD", the amount is cut at the first blank to
    // "12.50", giving "Balance: 12.50 USD".
    std::string amount(cutAt(textAfter(value, amountName), " "));
    return "Balance: " + amount + " " + textAfter(value, "Currency=");
}

std::optional<int> readMinExpires(std::string_view message) {
    static constexpr std::string_view kName = "Min-Expires: ";
    std::size_t at = containsNoCase(message, kName);
    if (at == kNotFound) return std::nullopt;
    std::string_view rest = message.substr(at + kName.size());
    int value = 0;
    // Characters other than digits, NUL and CR are skipped, so "3 600\r" reads as 3600; with no CR
    // within 50 characters the value is rejected, and "20\r" is rejected as below 30.
    for (std::size_t i = 0; i < rest.size() && i < kMinExpiresReach; ++i) {
        char c = rest[i];
        if (c == '\0') return std::nullopt;
        if (c == '\r') {
            if (value >= kMinExpiry && value <= kMaxExpiry) return value;
            return std::nullopt;
        }
        if (isDigit(c)) value = addDigit(value, c);
    }
    return std::nullopt;
}

RateAndTalkTime readRateAndTalkTime(std::string_view message) {
    RateAndTalkTime result;
    std::string rate;
    copyHeaderValue(message, "Rate=", rate, kRateLimit);
    result.rate = std::string(cutAt(rate, " "));
    result.rateShown = !result.rate.empty() && (isDigit(result.rate[0]) || result.rate[0] == '.');

    std::string talk;
    copyHeaderValue(message, "TalkTime=", talk, kRateLimit);
    int seconds = 0;
    // Stops at the first non-digit; TalkTime=125 becomes "2:5 m", with no zero padding.
    for (std::size_t i = 0; i < talk.size() && isDigit(talk[i]); ++i)
        seconds = addDigit(seconds, talk[i]);
    result.talkTime = std::to_string(seconds / 60) + ":" + std::to_string(seconds % 60) + " m";
    result.talkTimeShownAfterProgress = !talk.empty() && isDigit(talk[0]);
    // seconds is never negative, so the formatted text always starts with a digit; with no
    // TalkTime= value it reads "0:0 m".
    result.talkTimeShownAfterSuccess = isDigit(result.talkTime[0]);
    return result;
}

}  // namespace talvo
