#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/phone_book_file.h"
#include "records/phone_book_record.h"
#include "records/record_files.h"

namespace talvo {

// Whether `number` is taken to be one of the contact's numbers. Callers and the phone book
// write numbers differently (with or without a country prefix), so business and home
// numbers match when either contains the other and their lengths differ by less than five;
// a mobile number matches when it contains `number`, or is contained in it under the same
// length rule. Letters compare without regard to case; empty texts never match.
bool contactHasNumber(const PhoneBookEntry& contact, std::string_view number);

// The name of the first contact in `book` that has `number`; empty when none has it.
std::string lookupContactName(const std::vector<PhoneBookEntry>& book, std::string_view number);
// The same over the phone book file, read anew on every call.
std::string lookupContactName(const RecordFiles& files, std::string_view number);

}  // namespace talvo
