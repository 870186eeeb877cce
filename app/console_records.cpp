/*
 * Carries out the console's "contacts" and "calllog" commands on the phone book and call-log
 * stores, and answers each one with "what: TEXT" lines through the ConsoleScreen. Small parsers
 * split the typed text into a verb and its rest, pipe-separated contact fields, whole-number
 * serials and call-log kinds. Commands that name a contact find it by its shown position through
 * rowAt. A successful add or edit ends with reloadSorted, and a successful delete ends with
 * rewriteFromRows. Each list or change first asks the store for a read problem, so an unreadable
 * file is reported as such.
 */
#include "app/console_records.h"

#include <charconv>
#include <set>
#include <sstream>
#include <string_view>

#include "app/console_screen.h"
#include "records/contacts_source.h"
#include "records/vcard_update.h"

namespace talvo {
namespace {

// "WORD rest of the line": the first word and what follows it after one run of blanks.
std::pair<std::string, std::string> splitWord(const std::string& text) {
    // Only spaces separate words, not tabs. For example, "  edit  3 Ann|x" gives {"edit", "3
    // Ann|x"}, and an all-blank text gives two empty strings.
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) return {text.substr(start), {}};
    std::size_t rest = text.find_first_not_of(' ', end);
    return {text.substr(start, end - start), rest == std::string::npos ? "" : text.substr(rest)};
}

// "NAME|BUSINESS|HOME|MOBILE"; missing fields are empty.
Contact parseContact(const std::string& text) {
    Contact contact;
    std::string* fields[] = {&contact.name, &contact.business, &contact.home, &contact.mobile};
    // For example, "Ann|Acme" sets the name to Ann and the business to Acme and leaves home and
    // mobile empty. Text after a fourth bar is dropped, because the loop ends after the mobile
    // field.
    std::size_t at = 0;
    for (std::string* field : fields) {
        std::size_t bar = text.find('|', at);
        *field = text.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    return contact;
}

std::optional<int> parseNumber(std::string_view text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars allows a leading minus but no plus sign or blanks. Trailing characters, as in
    // "3a", or a value out of int range make the whole text invalid.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
    return value;
}

std::optional<CallLogKind> parseKind(const std::string& word) {
    if (word == "dialed") return CallLogKind::Dialed;
    if (word == "received") return CallLogKind::Received;
    if (word == "missed") return CallLogKind::Missed;
    return std::nullopt;
}

constexpr char kContactsUsage[] =
    "contacts list | search TEXT | add NAME|BUSINESS|HOME|MOBILE | "
    "edit SERIAL NAME|BUSINESS|HOME|MOBILE | delete SERIAL | import PATH";
constexpr char kCallLogUsage[] =
    "calllog dialed|received|missed | delete dialed|received|missed ROW... | "
    "clear dialed|received|missed";

}  // namespace

void ConsoleRecords::contacts(const std::string& arguments) {
    auto [verb, rest] = splitWord(arguments);
    if (verb == "list" || verb == "search") {
        // A phone book that cannot be read shows as such, not as an empty one.
        if (std::optional<UserMessage> problem = phoneBook_.readProblem())
            printMessages({*problem});
        else
            printRows(verb == "list" ? phoneBook_.loadAll() : phoneBook_.searchContacts(rest));
    } else if (verb == "add") {
        add(rest);
    } else if (verb == "edit") {
        edit(rest);
    } else if (verb == "delete") {
        remove(rest);
    } else if (verb == "import") {
        import(rest);
    } else {
        screen_.print("error", kContactsUsage);
    }
}

void ConsoleRecords::printRows(const std::vector<ContactRow>& rows) {
    for (const ContactRow& row : rows) {
        const Contact& c = row.contact;
        // The serial printed is the row's position, the same number that rowAt matches for edit
        // and delete.
        std::string serial = std::to_string(row.position);
        screen_.printFields("contact", {serial, c.name, c.business, c.home, c.mobile});
    }
    // The closing count line ends every listing, including "contacts: 0" when nothing matched.
    screen_.print("contacts", std::to_string(rows.size()));
}

void ConsoleRecords::printMessages(const std::vector<UserMessage>& messages) {
    for (const UserMessage& message : messages) screen_.print("error", message.text);
}

void ConsoleRecords::add(const std::string& fields) {
    SaveResult result = phoneBook_.addContact(parseContact(fields));
    if (result.outcome == SaveOutcome::Saved) {
        // Reloading sorted after the save keeps serials equal to positions for the next command.
        phoneBook_.reloadSorted();
        screen_.print("contacts", "saved");
    } else if (result.outcome == SaveOutcome::NotStored && result.messages.empty()) {
        screen_.print("error", "the contact could not be stored");
    } else {
        printMessages(result.messages);
    }
}

std::optional<ContactRow> ConsoleRecords::rowAt(const std::string& serial) {
    if (std::optional<UserMessage> problem = phoneBook_.readProblem()) {
        printMessages({*problem});
        return std::nullopt;
    }
    // A serial that is not a number and a number that matches no row both end in the same "no
    // contact" line.
    std::optional<int> position = parseNumber(serial);
    if (position) {
        for (ContactRow& row : phoneBook_.loadAll())
            if (row.position == *position) return row;
    }
    screen_.print("error", "no contact " + serial);
    return std::nullopt;
}

void ConsoleRecords::edit(const std::string& arguments) {
    auto [serial, fields] = splitWord(arguments);
    std::optional<ContactRow> before = rowAt(serial);
    if (!before) return;
    // The edit is saved at the row's existing position. The old name in before->contact is what
    // updateContactsSource gets to find the card.
    Contact edited = parseContact(fields);
    SaveResult result = phoneBook_.editContact(before->position, edited);
    if (result.outcome == SaveOutcome::NotStored && result.messages.empty()) {
        screen_.print("error", "the contact could not be stored");
        return;
    }
    if (result.outcome != SaveOutcome::Saved) {
        printMessages(result.messages);
        return;
    }
    // The phone book is written first and keeps the edit even when its card cannot take it:
    // the edit is the user's, and the source (another program's file) may refuse it.
    if (std::optional<std::string> source = chosenContactsSource(phoneBook_.files())) {
        SourceUpdateResult update = updateContactsSource(*source, before->contact.name, edited);
        if (update.error) screen_.showMessage(update.error->text, update.error->caption);
    }
    phoneBook_.reloadSorted();
    screen_.print("contacts", "saved");
}

void ConsoleRecords::remove(const std::string& serial) {
    std::optional<ContactRow> row = rowAt(serial);
    if (!row) return;
    // deleteContact gives back the remaining rows, and rewriteFromRows then writes them out.
    // nullopt means the delete failed and nothing is rewritten.
    std::optional<std::vector<ContactRow>> rows = phoneBook_.deleteContact(*row);
    if (!rows) {
        screen_.print("error", "the contact could not be deleted");
        return;
    }
    phoneBook_.rewriteFromRows(*rows);
    screen_.print("contacts", "deleted");
}

void ConsoleRecords::import(const std::string& typed) {
    if (typed.empty()) {
        screen_.print("error", kContactsUsage);
        return;
    }
    // Kept as an absolute path: a later edit from another folder finds the same cards.
    const std::string path = absoluteSourcePath(typed);
    std::vector<ContactRow> rows;
    // Progress arrives through the callback as "progress: N %" lines while the sync runs.
    ImportResult result = phoneBook_.syncFromContacts(path, rows, [this](const TaskProgress& p) {
        screen_.print("progress", std::to_string(p.percent) + " %");
    });
    if (result.error) {
        screen_.print("error", result.error->text);
        return;
    }
    // Notices are printed before the stored check, so they appear even when storing fails.
    printMessages(result.notices());
    // Edits go back to the cards of the source last imported.
    rememberContactsSource(phoneBook_.files(), path);
    // The source was already remembered above, so a later edit goes to it even when these contacts
    // could not be stored.
    if (!result.stored) {
        screen_.print("error", "the contacts could not be stored");
        return;
    }
    const ImportSummary& s = result.summary;
    screen_.print("contacts", std::to_string(s.added) + " added, " + std::to_string(s.changed) +
                                  " changed, " + std::to_string(s.unchanged) + " unchanged");
}

void ConsoleRecords::calllog(const std::string& arguments) {
    auto [verb, rest] = splitWord(arguments);
    // A bare kind lists that log, for example "calllog missed". Otherwise the first word is the
    // verb and the second is the kind, as in "calllog delete missed 2 5".
    if (std::optional<CallLogKind> kind = parseKind(verb)) {
        printCallLog(*kind);
        return;
    }
    auto [which, serials] = splitWord(rest);
    std::optional<CallLogKind> kind = parseKind(which);
    // The read problem is looked up only when the kind parsed, and it blocks only delete and
    // clear. An unknown verb with a known kind still gets the usage line.
    std::optional<std::string> problem = kind ? callLog_.readProblem(*kind) : std::nullopt;
    if (problem && (verb == "delete" || verb == "clear")) {
        screen_.print("error", *problem);
    } else if (kind && verb == "delete") {
        deleteCallLogRows(*kind, serials);
    } else if (kind && verb == "clear") {
        callLog_.deleteAll(*kind);
        screen_.print("calllog", "cleared");
    } else {
        screen_.print("error", kCallLogUsage);
    }
}

void ConsoleRecords::printCallLog(CallLogKind kind) {
    if (std::optional<std::string> problem = callLog_.readProblem(kind)) {
        screen_.print("error", *problem);
        return;
    }
    // Rows print as serial | time | name or number | duration, and an "end" line closes the list
    // even when it is empty.
    for (const CallLogRow& row : callLog_.loadList(kind)) {
        screen_.print("calllog", std::to_string(row.serial) + " | " + row.time + " | " +
                                     row.nameOrNumber + " | " + row.duration);
    }
    screen_.print("calllog", "end");
}

void ConsoleRecords::deleteCallLogRows(CallLogKind kind, const std::string& serials) {
    std::set<int> wanted;
    std::istringstream words(serials);
    std::string word;
    // Words that are not numbers are skipped, and repeats collapse in the set, so "2 x 2 5" asks
    // for rows 2 and 5.
    while (words >> word) {
        if (std::optional<int> serial = parseNumber(word)) wanted.insert(*serial);
    }
    std::vector<CallLogRow> selected;
    for (CallLogRow& row : callLog_.loadList(kind))
        if (wanted.count(row.serial)) selected.push_back(std::move(row));
    if (selected.empty()) {
        screen_.showMessage("Please Select at least One Contact to delete.", "Delete Number");
        return;
    }
    std::size_t removed = callLog_.deleteSelected(kind, selected);
    // The count printed is the number deleteSelected reports removed, which can differ from the
    // number of selected rows.
    screen_.print("calllog", std::to_string(removed) + " deleted");
}

}  // namespace talvo
