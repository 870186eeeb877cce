#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "records/record_field.h"
#include "records/utf8_text.h"

// The phone book's record: a 300-byte image of NUL-terminated text fields in the ANSI code
// page, stored with CR LF after each record. Bytes after a field's NUL mean nothing.
namespace talvo {

inline constexpr char kPhoneBookFile[] = "PHONEBOOK1_TALVO PHONE";
inline constexpr std::size_t kPhoneBookRecordSize = 300;
inline constexpr std::size_t kPhoneBookStride = kPhoneBookRecordSize + 2;

struct PhoneBookRecord {
    char serial[50];  // 1-based position in the file, decimal
    char name[100];
    char business[50];
    char home[50];
    char mobile[50];
};
static_assert(sizeof(PhoneBookRecord) == kPhoneBookRecordSize, "the file layout is fixed");

// The most bytes of text a name and a number field hold (their widths less the NUL).
inline constexpr std::size_t kPhoneBookNameMax = sizeof(PhoneBookRecord::name) - 1;
inline constexpr std::size_t kPhoneBookNumberMax = sizeof(PhoneBookRecord::mobile) - 1;

// A record's fields as text.
struct PhoneBookEntry {
    std::string serial;
    std::string name;
    std::string business;
    std::string home;
    std::string mobile;

    bool operator==(const PhoneBookEntry&) const = default;
};

// `text` as a field of width N keeps it: at most N - 1 bytes, never part of a character.
template <std::size_t N>
std::string_view fitPhoneBookField(const char (&)[N], std::string_view text) {
    return utf8::fit(text, N - 1);
}

// The 300-byte image of `entry`, zero after every field's text; a text too long for its
// field is cut after its last whole character.
inline PhoneBookRecord encodePhoneBookRecord(const PhoneBookEntry& entry) {
    PhoneBookRecord record{};
    auto set = [](auto& field, std::string_view text) { record_field::setTextField(field, text); };
    set(record.serial, entry.serial);
    set(record.name, entry.name);
    set(record.business, entry.business);
    set(record.home, entry.home);
    set(record.mobile, entry.mobile);
    return record;
}

// Reads a record from `kPhoneBookRecordSize` bytes at `bytes`.
inline PhoneBookEntry decodePhoneBookRecord(const void* bytes) {
    using record_field::fieldText;
    PhoneBookRecord record;
    std::memcpy(&record, bytes, sizeof record);
    return PhoneBookEntry{
        std::string(fieldText(record.serial)), std::string(fieldText(record.name)),
        std::string(fieldText(record.business)), std::string(fieldText(record.home)),
        std::string(fieldText(record.mobile))};
}

}  // namespace talvo
