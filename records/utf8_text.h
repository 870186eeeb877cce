#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 text as the phone book keeps it: names and numbers in fixed-width fields.
namespace talvo::utf8 {

// The longest prefix of `text` of at most `maxBytes` bytes that does not end inside a
// character.
std::string_view fit(std::string_view text, std::size_t maxBytes);

// `text` with every byte that does not belong to a well-formed character replaced by '?'
// and every control character (tab, line breaks, NUL among them) by a blank, so it shows on
// one line and fits a NUL-terminated field.
std::string sanitize(std::string_view text);

// Appends code point `c` (at most U+10FFFF) to `out` in UTF-8.
void append(std::string& out, char32_t c);

// `text` lower-cased character by character after the user's locale (a UTF-8 locale when
// the environment names none); bytes that are not well-formed characters stay as they are.
std::string lower(std::string_view text);

}  // namespace talvo::utf8
