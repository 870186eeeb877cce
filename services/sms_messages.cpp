/*
 * Builds the SMS request as a framed message, decodes the server's result datagram, and turns
 * results and refusals into texts for the user. The sender calls smsRefusal before building a
 * request, so an oversized number or text never reaches buildSmsRequest.
 */
#include "services/sms_messages.h"

#include <algorithm>

#include "services/service_framing.h"

namespace talvo {
std::vector<std::uint8_t> buildSmsRequest(std::string_view userName, std::string_view callerId,
                                          std::string_view number, std::string_view text) {
    // The whole body must fit the 16-bit length: the text gives way.
    std::size_t before =
        4 * 5 + kSmsOperatorCode.size() + userName.size() + callerId.size() + number.size();
    // For example, with a 5-byte operator code, an 8-byte user name, a 10-byte caller ID and a
    // 13-byte number, before is 56 and room is 65479. When before reaches 65535, room is 0 and
    // only the text's header is sent.
    std::size_t room = before < kMaxAttributeValue ? kMaxAttributeValue - before : 0;
    return ServiceFrameWriter(kSmsRequest)
        .add(0x0104, kSmsOperatorCode)
        .add(0x0105, userName)
        .add(0x0106, callerId)
        .add(kSmsDestination, number)
        .add(0x0103, text.substr(0, room))
        .finish();
}

std::optional<SmsResult> readSmsResult(const std::uint8_t* data, std::size_t length) {
    // Two bytes are needed for the result code.
    if (length < 2) return std::nullopt;
    SmsResult result;
    result.code = readBe16(data);
    std::size_t at = 2;
    // Reading stops once fewer than four bytes remain for a header.
    while (at + 4 <= length) {
        std::uint16_t type = readBe16(data + at);
        std::size_t valueLength = readBe16(data + at + 2);
        at += 4;
        // Any other type skips only its header, so its value bytes are read as the next header.
        if (type != kSmsDestination) continue;
        // A value running past the end stops reading; a destination already read is kept.
        if (valueLength > length - at) break;
        std::size_t kept = std::min(valueLength, kSmsNumberMax);
        std::string value(reinterpret_cast<const char*>(data + at), kept);
        // The number is text: it ends at a NUL, as the server's C strings do.
        value.resize(std::min(value.size(), value.find('\0')));
        // A later destination attribute replaces an earlier one.
        result.destination = std::move(value);
        at += valueLength;
    }
    // A result with no destination still carries its code.
    return result;
}

std::string smsResultText(const SmsResult& result) {
    std::string text = result.code == kSmsSent ? "SMS Sent" : "SMS Failed";
    if (result.destination) text += " to " + *result.destination;
    return text;
}

std::optional<std::string> smsRefusal(std::string_view number, std::string_view text) {
    if (number.size() > kSmsNumberMax)
        return "The number is too long: an SMS number has at most " +
               std::to_string(kSmsNumberMax) + " characters.";
    // The limit counts bytes, not characters.
    if (text.size() > kSmsTextMax)
        return "The message is too long to send: " + std::to_string(text.size()) +
               " bytes, at most " + std::to_string(kSmsTextMax) + " (fewer letters outside " +
               "English, which take two or three bytes each).";
    return std::nullopt;
}

}  // namespace talvo
