#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The short text registration of signalling mode 2: "REG2U=user" and, on the first
// registration of a session, "C=callerId" (optional), "P=pin", "O=operator code" and "PCD",
// each line ending in CR LF. A refresh carries the user line alone.
namespace talvo::sim {

struct TextRegistration {
    std::string user;
    std::optional<std::string> callerId;
    std::optional<std::string> pin;
    std::optional<std::string> operatorCode;
    bool clientTag = false;  // the "PCD" line

    bool refreshOnly() const { return !callerId && !pin && !operatorCode && !clientTag; }
};

// Reads the complete lines from the start of a decoded datagram. The wire suffix and padding
// that may follow are not lines of the registration: reading stops at the first line that is
// not one of the forms above (or repeats one), at a NUL, and before an unterminated tail.
// nullopt when the datagram does not start with a complete "REG2U=" line.
std::optional<TextRegistration> parseTextRegistration(const std::uint8_t* data, std::size_t n);

bool startsAsTextRegistration(const std::uint8_t* data, std::size_t n);

}  // namespace talvo::sim
