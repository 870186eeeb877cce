// A phone book file may be cut short, overlong or written by something else: it reads as
// far as its whole records go, and each text stays inside its field.
#include <cstdint>

#include "records/phone_book_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto records = talvo::parsePhoneBook(data, size);
    if (records.size() != talvo::wholePhoneBookRecords(size)) __builtin_trap();
    for (const auto& r : records) {
        if (r.serial.size() > 50 || r.name.size() > 100 || r.business.size() > 50 ||
            r.home.size() > 50 || r.mobile.size() > 50)
            __builtin_trap();
        // Written back, a record keeps its texts up to the field widths.
        talvo::PhoneBookRecord image = talvo::encodePhoneBookRecord(r);
        talvo::PhoneBookEntry back = talvo::decodePhoneBookRecord(&image);
        if (back.name.size() > talvo::kPhoneBookNameMax ||
            back.name != r.name.substr(0, back.name.size()))
            __builtin_trap();
    }
    return 0;
}
