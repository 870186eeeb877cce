#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/contact.h"
#include "records/phone_book_file.h"
#include "records/phone_book_texts.h"
#include "records/record_files.h"

// The phone book: "PHONEBOOK1_TALVO PHONE", 300-byte records with CR LF after each. Once
// the phone-book window has loaded it, the file is sorted by name and each record's serial
// is its position. Every method may run on a worker thread; one lock keeps the store's own
// file operations apart, and every rebuild writes a fresh work file and renames it over the
// phone book, so a reader (the number-to-name lookup) always finds a whole file.
namespace talvo {

// A shown row: the contact and the 1-based position of its record in the file.
struct ContactRow {
    Contact contact;
    int position = 0;

    bool operator==(const ContactRow&) const = default;
};

// Where a long task stands: the status text, `done` of `total` steps for a progress bar and
// the percentage for its "%d %%" label.
struct TaskProgress {
    std::string_view status;
    int done = 0;
    int total = 0;
    int percent = 0;
};
using ProgressCallback = std::function<void(const TaskProgress&)>;

enum class SaveOutcome {
    Saved,
    Invalid,    // a validation message; the contact dialog opens again
    Duplicate,  // the mobile number is taken
    NotStored,  // the file could not be read or written (a message says why), or no record
                // has that serial
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::NotStored;
    std::vector<UserMessage> messages;  // to show in order
};

struct ImportSummary {
    int added = 0;
    int changed = 0;
    int unchanged = 0;

    bool operator==(const ImportSummary&) const = default;
};

struct ImportResult {
    std::optional<UserMessage> error;  // "Contacts Error"; the phone book is then unchanged
    ImportSummary summary;
    bool stored = true;  // false when the changes could not be written
    // Files of a contacts folder that could not be read; the other files were imported.
    std::vector<std::string> skippedFiles;
    int notAdded = 0;  // new cards left out because the phone book is full
    // What to tell besides the summary: the skipped files and a full phone book.
    std::vector<UserMessage> notices() const;
};

// The most contacts the phone book keeps: adding and importing stop there, so a phone book
// (and the name looked up at the end of each call) stays of a size the phone handles quickly.
inline constexpr std::size_t kPhoneBookMaxContacts = 100000;

class PhoneBookStore {
  public:
    explicit PhoneBookStore(RecordFiles files);

    const RecordFiles& files() const { return files_; }

    // Rows of every named record in file order. Reports the status "Loading contact from
    // file" with the record count first, then each time the percentage reaches a further
    // multiple of ten.
    std::vector<ContactRow> loadAll(const ProgressCallback& progress = {}) const;
    // Sorts by name, lower-cased after the user's locale, byte by byte.
    static void sortByName(std::vector<ContactRow>& rows);
    // Rebuilds the file from every row of the full list (not a search result) in the given
    // order, serial = position; the rows' positions follow. With no rows the file stays.
    bool rewriteFromRows(std::vector<ContactRow>& rows);
    // loadAll, sortByName and rewriteFromRows: what the window does on opening and after
    // adding or editing.
    std::vector<ContactRow> reloadSorted(const ProgressCallback& progress = {});

    // The validation messages of the contact dialog, in order; empty when `contact` passes.
    static std::vector<UserMessage> validate(const Contact& contact);
    // Validates, refuses a mobile number an existing record has, and appends.
    SaveResult addContact(const Contact& contact);
    // Validates and writes the record at position `serial` in place (no duplicate check).
    SaveResult editContact(int serial, const Contact& contact);
    // Drops the record of `selected` (at its position when it still holds that contact,
    // otherwise the first record holding it) and renumbers the rest. Returns the remaining
    // named records as rows sorted by name; nullopt when nothing was dropped.
    std::optional<std::vector<ContactRow>> deleteContact(const ContactRow& selected);

    // Rows of the named records any of whose texts contains `text`, both lower-cased.
    std::vector<ContactRow> searchContacts(std::string_view text) const;
    // Whether a record's mobile number is exactly `mobile`.
    bool isDuplicateMobile(std::string_view mobile) const;
    // The position of the first record named exactly `name`; the record count when none is.
    int findByName(std::string_view name) const;
    // "Unable to read PATH: REASON" (caption "File Error") when the phone book is there but
    // cannot be read. Such a file shows no contacts and is never written over: adding,
    // editing, deleting and importing refuse with this message.
    std::optional<UserMessage> readProblem() const;

    // Reads the contacts of the vCard source `source` (file or folder) into the phone book.
    // Each card is matched with the records of its name as the phone book was when the import
    // began, each record serving one card: first a record with the card's very numbers (the
    // card is unchanged); the cards of a name left over then take, in source order, the
    // records of that name left over, the last ones in file order (the records imported last)
    // when there are more records than cards, and give them their numbers (changed); cards
    // left over after that are added. So an unchanged source changes nothing, and several
    // cards of one name each keep their own record. `rows` (the loaded list) follows. Reports
    // "Loading contact from Contacts" with the card count, then each further percent.
    ImportResult importContacts(const std::string& source, std::vector<ContactRow>& rows,
                                const ProgressCallback& progress = {});
    // loadAll, importContacts, sortByName and rewriteFromRows: "Sync Number from Contacts".
    ImportResult syncFromContacts(const std::string& source, std::vector<ContactRow>& rows,
                                  const ProgressCallback& progress = {});

  private:
    std::vector<ContactRow> loadAllLocked(const ProgressCallback& progress) const;
    bool rewriteLocked(std::vector<ContactRow>& rows);
    bool storeRecords(const char* workName, const std::vector<PhoneBookEntry>& records);
    // Not stored, with the reason: the file's read problem, or the write's `error` (an errno).
    SaveResult notStored(int error) const;

    RecordFiles files_;
    mutable std::mutex mutex_;
};

// `contact` as the record's fields keep it: each text cut after its last whole character
// that fits.
Contact fitToRecord(const Contact& contact);

}  // namespace talvo
