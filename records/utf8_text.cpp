/*
 * Handles UTF-8 by hand, without the C library's multibyte state. characterLength decodes one
 * well-formed character, and fit, sanitize and lower build on it to cut, clean and lower-case
 * text. Only lower consults a locale. That locale is created once from the environment, falls back
 * to C.UTF-8, and is used only for characters outside ASCII.
 */
#include "records/utf8_text.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>
#include <cwctype>

namespace talvo::utf8 {
namespace {

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed character at the front of `text`, 0 when it is not one.
std::size_t characterLength(std::string_view text, char32_t* code = nullptr) {
    // Callers pass non-empty text, because text[0] is read without a check.
    auto c = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (c < 0x80) {
        if (code) *code = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        length = 2, value = c & 0x1F, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, value = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, value = c & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        auto next = static_cast<unsigned char>(text[i]);
        if (!isContinuation(next)) return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // This rejects overlong forms (E0 80 80 decodes to 0, below the 0x800 minimum), values past
    // U+10FFFF, and UTF-16 surrogate halves.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    if (code) *code = value;
    return length;
}

bool namesUtf8(locale_t locale) {
    return std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
}

// The user's character rules, taken from the environment once; a UTF-8 locale when the
// environment names none or one of another character set; 0 when neither exists.
locale_t characterLocale() {
    // The locale is built once on first use as a function-local static, is never freed, and is
    // shared by every call to lower.
    static const locale_t locale = [] {
        locale_t user = newlocale(LC_CTYPE_MASK, "", locale_t{});
        // A user locale with another character set is freed and replaced, because lower passes
        // decoded Unicode code points to towlower_l.
        if (user && namesUtf8(user)) return user;
        if (user) freelocale(user);
        return newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    }();
    return locale;
}

}  // namespace

void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // For example, U+00E9 takes this branch and becomes C3 A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string_view fit(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    // Step back over the continuation bytes of a character cut at the end.
    std::size_t back = 0;
    // The loop steps back at most three bytes, the most continuation bytes a character has. With
    // maxBytes 5 and "abcd" followed by a three-byte character, text[5] is that character's second
    // byte, so end moves from 5 to 4 and the cut keeps "abcd".
    while (end > 0 && back < 3 && isContinuation(static_cast<unsigned char>(text[end]))) {
        --end;
        ++back;
    }
    if (isContinuation(static_cast<unsigned char>(text[end]))) end = maxBytes;  // not UTF-8
    return text.substr(0, end);
}

std::string sanitize(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t n = characterLength(text);
        // Each byte of a broken sequence becomes its own '?', and decoding resumes at the very
        // next byte.
        if (n == 0) {
            out += '?';
            n = 1;
        } else if (n == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7F)) {
            out += ' ';
        } else {
            out.append(text.substr(0, n));
        }
        text.remove_prefix(n);
    }
    return out;
}

std::string lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    locale_t locale = characterLocale();
    while (!text.empty()) {
        auto c = static_cast<unsigned char>(text[0]);
        if (c < 0x80) {
            // ASCII is lowered directly, so its case folding never depends on the locale.
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
            text.remove_prefix(1);
            continue;
        }
        char32_t code = 0;
        std::size_t n = characterLength(text, &code);
        if (n == 0) {
            out += static_cast<char>(c);
            text.remove_prefix(1);
            continue;
        }
        // With no usable locale at all, non-ASCII characters are copied unchanged.
        if (locale)
            append(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(code), locale)));
        else
            out.append(text.substr(0, n));
        text.remove_prefix(n);
    }
    return out;
}

}  // namespace talvo::utf8
