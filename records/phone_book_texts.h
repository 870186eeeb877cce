/*
 * Caption and text pairs for the phone book's message boxes and status lines. UserMessage joins a
 * box's caption with its text and compares by value, so callers and tests can match whole
 * messages.
 */
#pragma once

#include <string>

// The phone book's texts for the screen: message boxes (OK only) and status lines.
namespace talvo {

struct UserMessage {
    std::string caption;
    std::string text;

    bool operator==(const UserMessage&) const = default;
};

namespace phone_book_text {

inline constexpr char kNameCaption[] = "Contact Name";
inline constexpr char kNameEmpty[] = "Name must not be empty";
inline constexpr char kMobileCaption[] = "Business Number";
inline constexpr char kMobileEmpty[] = "Mobile Number must not be empty";
inline constexpr char kDuplicateCaption[] = "Duplicate Entry";
inline constexpr char kDuplicate[] = "Contact with this number already exists.";

inline constexpr char kContactsErrorCaption[] = "Contacts Error";
inline constexpr char kNoContactsSource[] = "No contacts source is chosen.";
inline constexpr char kContactsSourceUnreadable[] = "Unable to read the contacts source.";
inline constexpr char kContactsSourceEmpty[] = "The contacts source holds no contacts.";
inline constexpr char kContactsSourceUnwritable[] =
    "Unable to write the contact back to the contacts source.";

inline constexpr char kFileErrorCaption[] = "File Error";
// The number in this text is a literal; it must change together with kPhoneBookMaxContacts, which
// enforces the limit.
inline constexpr char kPhoneBookFull[] =
    "The phone book is full: it keeps at most 100000 contacts.";

inline constexpr char kSyncButton[] = "Sync Number from Contacts";
inline constexpr char kLoadingFromFile[] = "Loading contact from file";
inline constexpr char kLoadingFromContacts[] = "Loading contact from Contacts";
inline constexpr char kSearching[] = "Loading...please wait..";

}  // namespace phone_book_text
}  // namespace talvo
