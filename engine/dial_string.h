#pragma once

#include <string>
#include <string_view>

namespace talvo {

// What a person typed or picked (the dial box, a phone-book or call-log entry, a number for a
// transfer, a conference or an SMS) as the string the switch dials: digits, a leading "+",
// "*" and "#". The spaces, brackets, dashes, dots and slashes people write numbers with are
// dropped ("(60) 0" dials 600, "+46 70-123 45 67" dials +46701234567); letters and any other
// sign are refused, since the switch could not route them. Texts that are stored (the phone
// book, the call log) keep what the user wrote; only what goes to the switch is turned.
struct DialString {
    std::string number;   // the dial string; empty when refused or nothing was typed
    std::string refusal;  // why it cannot be dialled, for the person; empty when it can

    bool dialable() const { return refusal.empty() && !number.empty(); }
};

DialString toDialString(std::string_view typed);

// The caption of the box that shows a refusal.
inline constexpr char kDialStringCaption[] = "Invalid Number";

}  // namespace talvo
