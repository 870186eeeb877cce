#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/contact.h"
#include "records/phone_book_texts.h"

// Writes an edited contact back to its card in the vCard source.
namespace talvo {

enum class SourceUpdateOutcome {
    Updated,
    Unchanged,  // the card already holds the edited texts
    NotFound,   // no card has that name
    NoSource,   // none was chosen; nothing to update
    Failed,     // the source could not be read or written; see the error
};

struct SourceUpdateResult {
    SourceUpdateOutcome outcome = SourceUpdateOutcome::Failed;
    std::optional<UserMessage> error;  // "Contacts Error"
};

// Finds the first card (in the source's file order) named `oldName` as the phone book keeps
// names, and gives it the texts of `edited`: its FN line and the TEL lines that gave its
// business, home and mobile numbers are rewritten (a number with no line gets a new one
// before END:VCARD, an emptied one loses its line); every other byte of the file stays as
// it was. The new content is written whole beside the file before it takes the file's place
// (see rewriteUserFile), keeping its permissions, group and hard links; a file that is not
// writable is left alone and reported.
SourceUpdateResult updateContactsSource(const std::string& source, std::string_view oldName,
                                        const Contact& edited);

}  // namespace talvo
