#include "records/phone_book_file.h"

namespace talvo {

std::vector<PhoneBookEntry> parsePhoneBook(const std::uint8_t* bytes, std::size_t size) {
    std::vector<PhoneBookEntry> records;
    records.reserve(wholePhoneBookRecords(size));
    for (std::size_t p = 0; p + kPhoneBookRecordSize <= size; p += kPhoneBookStride)
        records.push_back(decodePhoneBookRecord(bytes + p));
    return records;
}

PhoneBookFile readPhoneBookFile(const RecordFiles& files) {
    PhoneBookFile book;
    RecordRead content = files.read(kPhoneBookFile);
    if (content.state == RecordRead::State::Unreadable) {
        book.exists = true;
        book.error = content.error;
    }
    if (content.state != RecordRead::State::Read) return book;
    book.exists = true;
    book.bytes = content.bytes.size();
    book.records = parsePhoneBook(content.bytes.data(), content.bytes.size());
    return book;
}

std::vector<PhoneBookEntry> readPhoneBook(const RecordFiles& files) {
    return readPhoneBookFile(files).records;
}

}  // namespace talvo
