/*
 * Escapes text for the terminal one unit at a time. Printable ASCII bytes are copied as they are.
 * Any other byte either leads a well-formed UTF-8 sequence, which is decoded and copied unless it
 * is a C1 or bidirectional control, or is written as \xNN. sequenceLength validates a sequence,
 * codePointAt decodes only what sequenceLength accepted, and isControl decides which code points
 * are escaped.
 */
#include "app/console_text.h"

#include <cstddef>
#include <cstdint>

namespace talvo {
namespace {

// Four characters per byte in lower-case hex; 0x1B becomes \x1b.
void appendEscaped(std::string& out, std::uint8_t byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// The bounds check makes a sequence cut off at the end of the text fail instead of reading past
// it.
bool continuation(std::string_view text, std::size_t at) {
    return at < text.size() && (static_cast<std::uint8_t>(text[at]) & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at `at` (2 to 4), or 0.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    std::uint8_t lead = byte(0);
    // Lead bytes 0x80 to 0xC1 give 0: these are continuation bytes and the two leads that can only
    // start overlong forms.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if (!continuation(text, at + i)) return 0;
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;
    // 0xED followed by 0xA0 or higher would encode U+D800 to U+DFFF, the surrogates.
    if (lead == 0xED && byte(1) >= 0xA0) return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;
    return length;
}

// The code point of the well-formed sequence of `length` bytes at `at`.
char32_t codePointAt(std::string_view text, std::size_t at, std::size_t length) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    // For C2 85: (0xC2 & 0x1F) << 6 | (0x85 & 0x3F) = 0x80 | 0x05 = 0x85, a C1 control that
    // isControl escapes.
    char32_t c = length == 2 ? byte(0) & 0x1F : length == 3 ? byte(0) & 0x0F : byte(0) & 0x07;
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(i) & 0x3F);
    return c;
}

// The C1 controls and the bidirectional formatting characters, which reorder what the
// terminal shows after them.
bool isControl(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string terminalSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        auto lead = static_cast<std::uint8_t>(text[at]);
        if (lead >= 0x20 && lead < 0x7F) {
            out += text[at++];
            continue;
        }
        // Bytes below 0x20, and 0x7F, get length 0 and so are escaped alone.
        std::size_t length = lead >= 0x80 ? sequenceLength(text, at) : 0;
        bool control = length > 0 && isControl(codePointAt(text, at, length));
        if (length == 0 || control) {
            // A control sequence is escaped whole, so U+200E (E2 80 8E) becomes \xe2\x80\x8e. An
            // invalid byte is escaped alone, and the byte after it is tried afresh as a lead.
            std::size_t n = control ? length : 1;
            for (std::size_t i = 0; i < n; ++i)
                appendEscaped(out, static_cast<std::uint8_t>(text[at + i]));
            at += n;
            continue;
        }
        out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

}  // namespace talvo
