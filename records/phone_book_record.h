#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "records/record_field.h"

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

// A record's fields as text.
struct PhoneBookEntry {
    std::string serial;
    std::string name;
    std::string business;
    std::string home;
    std::string mobile;

    bool operator==(const PhoneBookEntry&) const = default;
};

// The 300-byte image of `entry`, zero after every field's text.
inline PhoneBookRecord encodePhoneBookRecord(const PhoneBookEntry& entry) {
    using record_field::setField;
    PhoneBookRecord record{};
    setField(record.serial, entry.serial);
    setField(record.name, entry.name);
    setField(record.business, entry.business);
    setField(record.home, entry.home);
    setField(record.mobile, entry.mobile);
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
