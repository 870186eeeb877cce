#include "records/phone_book_lookup.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace talvo {
namespace {

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `pattern` occurs in `text`, A to Z folded. The records library stands apart from
// the SIP text operations, so it keeps this one search of its own.
bool holdsNoCase(std::string_view text, std::string_view pattern) {
    if (pattern.empty() || pattern.size() > text.size()) return false;
    for (std::size_t i = 0; i + pattern.size() <= text.size(); ++i) {
        std::size_t j = 0;
        while (j < pattern.size() && fold(text[i + j]) == fold(pattern[j])) ++j;
        if (j == pattern.size()) return true;
    }
    return false;
}

bool closeInLength(std::string_view a, std::string_view b) {
    auto difference = static_cast<long>(a.size()) - static_cast<long>(b.size());
    return std::labs(difference) < 5;
}

bool eitherContainsOther(std::string_view stored, std::string_view number) {
    return (holdsNoCase(stored, number) || holdsNoCase(number, stored)) &&
           closeInLength(stored, number);
}

bool mobileMatches(std::string_view mobile, std::string_view number) {
    if (holdsNoCase(mobile, number)) return true;
    return holdsNoCase(number, mobile) && closeInLength(mobile, number);
}

bool hasNumber(std::string_view business, std::string_view home, std::string_view mobile,
               std::string_view number) {
    return eitherContainsOther(business, number) || eitherContainsOther(home, number) ||
           mobileMatches(mobile, number);
}

}  // namespace

bool contactHasNumber(const PhoneBookEntry& contact, std::string_view number) {
    return hasNumber(contact.business, contact.home, contact.mobile, number);
}

std::string lookupContactName(const std::vector<PhoneBookEntry>& book, std::string_view number) {
    for (const auto& contact : book)
        if (contactHasNumber(contact, number)) return contact.name;
    return {};
}

std::string lookupContactName(const RecordFiles& files, std::string_view number) {
    // Record by record, on the fields as they lie in the file: a call's end costs no copy of
    // the phone book.
    std::optional<std::string> found;
    files.forEachRecord(kPhoneBookFile, kPhoneBookRecordSize, kPhoneBookStride,
                        [&found, number](const std::uint8_t* bytes) {
                            if (found) return;
                            PhoneBookRecord record;
                            std::memcpy(&record, bytes, sizeof record);
                            using record_field::fieldText;
                            if (hasNumber(fieldText(record.business), fieldText(record.home),
                                          fieldText(record.mobile), number))
                                found = std::string(fieldText(record.name));
                        });
    return found.value_or(std::string());
}

}  // namespace talvo
