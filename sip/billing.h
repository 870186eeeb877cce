#pragma once

#include <optional>
#include <string>
#include <string_view>

// Account information the switch puts into its answers: the balance and the registration
// expiry in answers to REGISTER, the rate and the allowed talk time in answers to INVITE.
namespace talvo {

// "Balance: " amount " " currency from the "OrvaSwitchPlus:" header (amount after
// "Total-Limit=") or, when that is absent, the "PortaBilling:" header (amount after
// "available-funds:"); the currency follows "Currency=" in the same header. Nothing when
// neither header is present. Whether it is shown is the balance display's rule.
std::optional<std::string> billingBalanceText(std::string_view message);

// The "Min-Expires: " value when it ends at a line end within 50 characters and lies in
// 30..3600 seconds.
std::optional<int> readMinExpires(std::string_view message);

struct RateAndTalkTime {
    std::string rate;                         // after "Rate=", up to the first blank
    std::string talkTime;                     // "TalkTime=" seconds as "%d:%d m" (minutes, seconds)
    bool rateShown = false;                   // the rate starts with a digit or "."
    bool talkTimeShownAfterProgress = false;  // for a 183: "TalkTime=" starts with a digit
    bool talkTimeShownAfterSuccess = false;   // for a 200: the formatted text starts with one
};
RateAndTalkTime readRateAndTalkTime(std::string_view message);

}  // namespace talvo
