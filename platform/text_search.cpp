/*
 * Searches and builds protocol text byte by byte, folding only A to Z so that every other byte
 * compares exactly. Searches try each start position in turn and compare the pattern there. The
 * header copiers take the first match anywhere in the text, not only at the start of a line, and
 * copy from it up to the next CR or NUL.
 */
#include "platform/text_search.h"

namespace talvo {
namespace {

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Copies from `start` up to a CR, a NUL or the end of the text; a bare LF does not end the line.
bool copyFrom(std::string_view text, std::size_t start, std::string& out, std::size_t limit) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\0') ++end;
    // Example: with a limit of 8, an 8-character line clears `out` and fails, while a 7-character
    // line is copied.
    if (end - start >= limit) {
        out.clear();
        return false;
    }
    out.assign(text.substr(start, end - start));
    return true;
}

}  // namespace

std::string_view textUpToNul(std::string_view bytes) {
    auto nul = bytes.find('\0');
    return nul == std::string_view::npos ? bytes : bytes.substr(0, nul);
}

std::size_t containsNoCase(std::string_view text, std::string_view pattern) {
    // Also returns early when the pattern cannot fit in the text.
    if (pattern.empty() || pattern.size() > text.size()) return kNotFound;
    for (std::size_t i = 0; i + pattern.size() <= text.size(); ++i) {
        std::size_t j = 0;
        while (j < pattern.size() && fold(text[i + j]) == fold(pattern[j])) ++j;
        if (j == pattern.size()) return i;
    }
    return kNotFound;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (fold(text[i]) != fold(prefix[i])) return false;
    return true;
}

bool copyHeaderLine(std::string_view text, std::string_view name, std::string& out,
                    std::size_t limit) {
    std::size_t at = containsNoCase(text, name);
    if (at == kNotFound) {
        out.clear();
        return false;
    }
    return copyFrom(text, at, out, limit);
}

bool copyHeaderValue(std::string_view text, std::string_view name, std::string& out,
                     std::size_t limit) {
    std::size_t at = containsNoCase(text, name);
    if (at == kNotFound) {
        out.clear();
        return false;
    }
    // The value starts right after `name`, so a space after the colon is kept unless `name`
    // includes it.
    return copyFrom(text, at + name.size(), out, limit);
}

void appendText(std::string& out, std::string_view s, int crlfCount) {
    if (s.empty()) return;
    out.append(s);
    for (int i = 0; i < crlfCount; ++i) out.append("\r\n");
}

void appendNumber(std::string& out, unsigned long value) {
    out.append(std::to_string(value));
}

// Example: "Content-Length: 42\r\n" gives 42; a run of digits too long for unsigned long wraps
// modulo its range.
unsigned long firstNumberIn(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] < '0' || text[i] > '9')) ++i;
    unsigned long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + static_cast<unsigned long>(text[i] - '0');
        ++i;
    }
    return value;
}

std::string_view cutAt(std::string_view text, std::string_view stops) {
    // With empty `stops`, or when none of them occurs, the whole text is returned.
    auto end = text.find_first_of(stops);
    return end == std::string_view::npos ? text : text.substr(0, end);
}

std::string textAfter(std::string_view text, std::string_view marker, std::size_t limit) {
    std::size_t at = containsNoCase(text, marker);
    if (at == kNotFound) return std::string();
    // substr stops at the end of the text, so the default limit takes the rest.
    return std::string(text.substr(at + marker.size(), limit));
}

}  // namespace talvo
