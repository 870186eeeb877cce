/*
 * Decodes the phone book file into records. Both readers step through it at the 302-byte stride
 * and decode each whole 300-byte record. readPhoneBookFile reserves space from the size stat
 * reports, then scans record by record through RecordFiles, recording whether the file exists, its
 * errno when unreadable and its byte size.
 */
#include "records/phone_book_file.h"

#include <sys/stat.h>

namespace talvo {

std::vector<PhoneBookEntry> parsePhoneBook(const std::uint8_t* bytes, std::size_t size) {
    std::vector<PhoneBookEntry> records;
    records.reserve(wholePhoneBookRecords(size));
    // A final 300-byte record without its CR LF still satisfies p + 300 <= size and is read.
    for (std::size_t p = 0; p + kPhoneBookRecordSize <= size; p += kPhoneBookStride)
        records.push_back(decodePhoneBookRecord(bytes + p));
    return records;
}

PhoneBookFile readPhoneBookFile(const RecordFiles& files) {
    PhoneBookFile book;
    struct stat st {};
    if (::stat(files.pathOf(kPhoneBookFile).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        book.records.reserve(wholePhoneBookRecords(static_cast<std::size_t>(st.st_size)));
    // Record by record: the file's bytes are never held whole beside its records.
    RecordFiles::Scan scan =
        files.scanRecords(kPhoneBookFile, kPhoneBookRecordSize, kPhoneBookStride,
                          [&book](const std::uint8_t* record) {
                              book.records.push_back(decodePhoneBookRecord(record));
                          });
    book.exists = scan.outcome.state != RecordRead::State::Missing;
    // An unreadable file yields no records, even ones decoded before the failure.
    if (scan.outcome.state == RecordRead::State::Unreadable) {
        book.error = scan.outcome.error;
        book.records.clear();
        return book;
    }
    book.bytes = static_cast<std::size_t>(scan.bytes);
    return book;
}

std::vector<PhoneBookEntry> readPhoneBook(const RecordFiles& files) {
    return readPhoneBookFile(files).records;
}

}  // namespace talvo
