#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "records/phone_book_record.h"
#include "records/record_files.h"

// The one reader of the phone book file, shared by the store and the number-to-name lookup.
namespace talvo {

inline constexpr char kPhoneBookSortWorkFile[] = "PHONE2_TALVO PHONE";
inline constexpr char kPhoneBookDeleteWorkFile[] = "TMP_PHONEBOOK_TALVO PHONE";

struct PhoneBookFile {
    bool exists = false;
    std::size_t bytes = 0;                // the file's size
    std::vector<PhoneBookEntry> records;  // every whole record in file order
    int error = 0;  // the errno of a file that is there but cannot be read; no records then
};

// Reads every whole record at stride 302; a trailing fragment shorter than a record is
// ignored, and one of 300 or 301 bytes (a record whose CR LF was cut off) is read.
PhoneBookFile readPhoneBookFile(const RecordFiles& files);

// The whole records of a phone book image of `size` bytes, as readPhoneBookFile() takes them.
std::vector<PhoneBookEntry> parsePhoneBook(const std::uint8_t* bytes, std::size_t size);

// Only the records of readPhoneBookFile().
std::vector<PhoneBookEntry> readPhoneBook(const RecordFiles& files);

// The whole records a file of `bytes` bytes holds.
inline std::size_t wholePhoneBookRecords(std::size_t bytes) {
    return bytes < kPhoneBookRecordSize ? 0 : (bytes - kPhoneBookRecordSize) / kPhoneBookStride + 1;
}

}  // namespace talvo
