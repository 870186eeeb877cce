#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Byte-wise text operations on received and built protocol texts (SIP messages and the session
// descriptions they carry, "name: value" lines of any kind). Letters A to Z fold to lower
// case; nothing else is folded. A received text ends at its first NUL: callers pass views
// that end there (see textUpToNul).
namespace talvo {

inline constexpr std::size_t kNotFound = std::string_view::npos;

// The part of `bytes` before the first NUL.
std::string_view textUpToNul(std::string_view bytes);

// Position of the first occurrence of `pattern`, kNotFound when absent. An empty pattern
// never matches.
std::size_t containsNoCase(std::string_view text, std::string_view pattern);
bool startsWithNoCase(std::string_view text, std::string_view prefix);

// Copies the line that starts where `name` first occurs (the name included) up to the first
// CR or the end of the text. When `name` is absent or the line would take `limit` characters
// or more, `out` becomes empty and the result is false.
bool copyHeaderLine(std::string_view text, std::string_view name, std::string& out,
                    std::size_t limit);
// The same, starting just after `name`.
bool copyHeaderValue(std::string_view text, std::string_view name, std::string& out,
                     std::size_t limit);

// Appends `s` and then `crlfCount` times CR LF; appends nothing at all when `s` is empty.
void appendText(std::string& out, std::string_view s, int crlfCount = 0);
void appendNumber(std::string& out, unsigned long value);

// The number formed by the first run of decimal digits in `text`; 0 when there is none.
unsigned long firstNumberIn(std::string_view text);

// `text` up to (not including) the first of the characters in `stops`.
std::string_view cutAt(std::string_view text, std::string_view stops);

// The text after the first `marker` (letters matched in either case), at most `limit`
// characters; empty when `marker` is absent.
std::string textAfter(std::string_view text, std::string_view marker,
                      std::size_t limit = std::string_view::npos);

}  // namespace talvo
