#include "records/phone_book_file.h"

namespace talvo {

PhoneBookFile readPhoneBookFile(const RecordFiles& files) {
    PhoneBookFile book;
    auto content = files.readWhole(kPhoneBookFile);
    if (!content) return book;
    book.exists = true;
    book.bytes = content->size();
    book.records.reserve(wholePhoneBookRecords(content->size()));
    for (std::size_t p = 0; p + kPhoneBookRecordSize <= content->size(); p += kPhoneBookStride)
        book.records.push_back(decodePhoneBookRecord(content->data() + p));
    return book;
}

std::vector<PhoneBookEntry> readPhoneBook(const RecordFiles& files) {
    return readPhoneBookFile(files).records;
}

}  // namespace talvo
