#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "records/utf8_text.h"

// Fixed-width, NUL-terminated text fields of the record files' byte images.
namespace talvo::record_field {

// A field's text ends at its NUL, or at its width when a foreign file left none.
template <std::size_t N>
std::string_view fieldText(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

// Keeps at most N - 1 characters so the NUL always fits.
template <std::size_t N>
void setField(char (&field)[N], std::string_view text) {
    std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// The same for a text: cut after its last whole UTF-8 character that fits.
template <std::size_t N>
void setTextField(char (&field)[N], std::string_view text) {
    setField(field, utf8::fit(text, N - 1));
}

}  // namespace talvo::record_field
