#include "app/console_text.h"

#include <cstddef>
#include <cstdint>

namespace talvo {
namespace {

void appendEscaped(std::string& out, std::uint8_t byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

bool continuation(std::string_view text, std::size_t at) {
    return at < text.size() && (static_cast<std::uint8_t>(text[at]) & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at `at` (2 to 4), or 0.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    std::uint8_t lead = byte(0);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if (!continuation(text, at + i)) return 0;
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;
    if (lead == 0xED && byte(1) >= 0xA0) return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;
    return length;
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
        std::size_t length = lead >= 0x80 ? sequenceLength(text, at) : 0;
        // U+0080..U+009F are the C1 controls (0xC2 0x80 .. 0xC2 0x9F).
        bool c1 = length == 2 && lead == 0xC2 && static_cast<std::uint8_t>(text[at + 1]) < 0xA0;
        if (length == 0 || c1) {
            std::size_t n = c1 ? 2 : 1;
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
