#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The SMS server's two messages: the request the phone sends for one recipient, and the
// result the server answers with. Numbers are big-endian; attributes are a 16-bit type, a
// 16-bit value length and the value.
namespace talvo {

inline constexpr std::uint16_t kSmsRequest = 0x0101;
inline constexpr std::uint16_t kSmsSent = 0x0401;
inline constexpr std::uint16_t kSmsFailed = 0x0402;
inline constexpr std::uint16_t kSmsDestination = 0x0102;
inline constexpr std::string_view kSmsOperatorCode = "47213";
// The widest destination a result may carry: a number field less its NUL. A recipient may be
// no longer either, so the log keeps the number the message went to.
inline constexpr std::size_t kSmsNumberMax = 49;
// The longest text a message carries, in bytes: what the text field of a sender slot's record
// and of the SMS log keeps (1024 bytes less its NUL), so the log holds what was sent.
inline constexpr std::size_t kSmsTextMax = 1023;
// A message goes to at most three numbers at a time (one sender slot each).
inline constexpr std::size_t kSmsRecipientsMax = 3;
inline constexpr char kSmsLimitText[] = "a message goes to at most 3 numbers at a time.";

// Why a message of `text` to `number` cannot go as it is ("The message is too long ..."),
// nullopt when it can. Empty texts and numbers are not refused here: they send nothing.
std::optional<std::string> smsRefusal(std::string_view number, std::string_view text);

// Attributes in this order: operator code (0x0104), user name (0x0105), caller ID (0x0106),
// recipient (0x0102), text (0x0103). A value longer than a 16-bit length is cut.
std::vector<std::uint8_t> buildSmsRequest(std::string_view userName, std::string_view callerId,
                                          std::string_view number, std::string_view text);

struct SmsResult {
    std::uint16_t code = 0;
    std::optional<std::string> destination;  // the value of the last 0x0102, at most 49 bytes
};

// From byte 2 on, a result is a run of 4-byte attribute headers: a 0x0102 header is followed
// by its value; any other header is passed by its 4 bytes alone. Reading ends at a header
// that does not fit, or a value that runs past the end. Nothing for fewer than 2 bytes.
std::optional<SmsResult> readSmsResult(const std::uint8_t* data, std::size_t length);

// "SMS Sent", or "SMS Failed" (also for a code the phone does not know, which counts as
// failed), then " to " and the destination when the result names one.
std::string smsResultText(const SmsResult& result);

}  // namespace talvo
