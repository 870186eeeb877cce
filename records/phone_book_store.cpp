/*
 * Keeps the phone book file behind a small store. Each operation takes the store's mutex, reads
 * the whole file with readPhoneBookFile and works on the decoded records. A change either patches
 * the file in place (appendRecord, writeRecordAt) or rebuilds it through storeRecords, which
 * streams the encoded records to a work file with rebuildThrough. Rows carry 1-based record
 * positions: loading and searching give them in file order, sortByName reorders them, and a
 * rewrite renumbers the serials to match. Locking methods call the *Locked helpers so that a
 * composed task such as reloadSorted takes the non-recursive mutex only once.
 */
#include "records/phone_book_store.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "records/phone_book_progress.h"
#include "records/utf8_text.h"

namespace talvo {
namespace {

Contact contactOf(const PhoneBookEntry& entry) {
    return Contact{entry.name, entry.business, entry.home, entry.mobile};
}

PhoneBookEntry entryOf(int serial, const Contact& contact) {
    return PhoneBookEntry{std::to_string(serial), contact.name, contact.business, contact.home,
                          contact.mobile};
}

// Writes the records with CR LF after each, a batch at a time.
bool writeRecords(const std::vector<PhoneBookEntry>& records, const RecordFiles::ByteSink& sink) {
    // Records go to the sink 256 at a time (256 × 302 = 77312 bytes per call); with no records the
    // sink is never called and the write still counts as done.
    constexpr std::size_t kBatch = 256;
    Bytes batch;
    batch.reserve(kBatch * kPhoneBookStride);
    for (std::size_t i = 0; i < records.size(); ++i) {
        PhoneBookRecord record = encodePhoneBookRecord(records[i]);
        // The struct is exactly 300 bytes (static_assert), so its raw image is the field layout of
        // the file.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
        batch.insert(batch.end(), bytes, bytes + sizeof record);
        batch.push_back('\r');
        batch.push_back('\n');
        // Flushes when the batch is full or at the last record: 600 records give calls of 256, 256
        // and 88 records.
        if (batch.size() >= kBatch * kPhoneBookStride || i + 1 == records.size()) {
            if (!sink(batch.data(), batch.size())) return false;
            batch.clear();
        }
    }
    return true;
}

UserMessage fileError(std::string text) {
    return UserMessage{phone_book_text::kFileErrorCaption, std::move(text)};
}

// `loweredText` must already be lower-cased. Each field is lowered on every call. An empty text is
// found at offset 0, so it matches every contact.
bool holds(const Contact& contact, const std::string& loweredText) {
    for (const auto* field : {&contact.name, &contact.business, &contact.home, &contact.mobile})
        if (utf8::lower(*field).find(loweredText) != std::string::npos) return true;
    return false;
}

}  // namespace

// Names keep at most 99 bytes and numbers at most 49, so what is compared or shown equals what the
// file will hold.
Contact fitToRecord(const Contact& contact) {
    return Contact{std::string(utf8::fit(contact.name, kPhoneBookNameMax)),
                   std::string(utf8::fit(contact.business, kPhoneBookNumberMax)),
                   std::string(utf8::fit(contact.home, kPhoneBookNumberMax)),
                   std::string(utf8::fit(contact.mobile, kPhoneBookNumberMax))};
}

// Gives one message for each skipped file, then a single one for the full book. For example,
// notAdded 3 ends with "... 3 new contacts were not added."
std::vector<UserMessage> ImportResult::notices() const {
    std::vector<UserMessage> out;
    for (const std::string& path : skippedFiles)
        out.push_back({phone_book_text::kContactsErrorCaption,
                       "Unable to read " + path + "; its contacts were left out."});
    if (notAdded > 0)
        out.push_back({phone_book_text::kContactsErrorCaption,
                       std::string(phone_book_text::kPhoneBookFull) + " " +
                           std::to_string(notAdded) + " new contacts were not added."});
    return out;
}

PhoneBookStore::PhoneBookStore(RecordFiles files) : files_(std::move(files)) {}

std::optional<UserMessage> PhoneBookStore::readProblem() const {
    if (auto text = files_.readProblem(kPhoneBookFile)) return fileError(std::move(*text));
    return std::nullopt;
}

// Takes the lock, then delegates. Callers that already hold the lock must use loadAllLocked
// instead, because std::mutex is not recursive.
std::vector<ContactRow> PhoneBookStore::loadAll(const ProgressCallback& progress) const {
    std::lock_guard lock(mutex_);
    return loadAllLocked(progress);
}

std::vector<ContactRow> PhoneBookStore::loadAllLocked(const ProgressCallback& progress) const {
    PhoneBookFile book = readPhoneBookFile(files_);
    // Counted as whole records, so a file of one record without its CR LF counts one.
    ProgressReport report(progress, phone_book_text::kLoadingFromFile, book.records.size(), 10);
    std::vector<ContactRow> rows;
    rows.reserve(book.records.size());
    for (std::size_t i = 0; i < book.records.size(); ++i) {
        // An unnamed record gives no row, but later rows still carry their file position i + 1.
        if (book.records[i].name.empty()) continue;
        rows.push_back(ContactRow{contactOf(book.records[i]), static_cast<int>(i + 1)});
        // Steps count the rows taken against the total of all records. For 20 named records,
        // reports go out at rows 2, 4, …, 20 (10 % … 100 %).
        report.step(rows.size());
    }
    return rows;
}

void PhoneBookStore::sortByName(std::vector<ContactRow>& rows) {
    // Each name is lower-cased once into a key, instead of on every comparison.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        keys.emplace_back(utf8::lower(rows[i].contact.name), i);
    // The sort is stable, so equal names keep their earlier order. Keys compare with std::string's
    // <, byte by byte.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ContactRow> sorted;
    sorted.reserve(rows.size());
    for (const auto& key : keys) sorted.push_back(std::move(rows[key.second]));
    rows = std::move(sorted);
}

bool PhoneBookStore::rewriteFromRows(std::vector<ContactRow>& rows) {
    std::lock_guard lock(mutex_);
    return rewriteLocked(rows);
}

bool PhoneBookStore::rewriteLocked(std::vector<ContactRow>& rows) {
    // With no rows the file is left as it is.
    if (rows.empty()) return true;
    std::vector<PhoneBookEntry> records;
    records.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        records.push_back(entryOf(static_cast<int>(i + 1), rows[i].contact));
    if (!storeRecords(kPhoneBookSortWorkFile, records)) return false;
    // Positions change only after the store succeeded, so on failure the rows still describe the
    // file on disk.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].position = static_cast<int>(i + 1);
    return true;
}

SaveResult PhoneBookStore::notStored(int error) const {
    return SaveResult{SaveOutcome::NotStored,
                      {fileError(files_.writeProblem(kPhoneBookFile, error))}};
}

bool PhoneBookStore::storeRecords(const char* workName,
                                  const std::vector<PhoneBookEntry>& records) {
    return files_.rebuildThrough(
        workName, kPhoneBookFile,
        [&records](const RecordFiles::ByteSink& sink) { return writeRecords(records, sink); });
}

// One lock spans load, sort and rewrite, so no other store operation can come in between. The
// rewrite's result is not checked; the sorted rows are returned either way.
std::vector<ContactRow> PhoneBookStore::reloadSorted(const ProgressCallback& progress) {
    std::lock_guard lock(mutex_);
    auto rows = loadAllLocked(progress);
    sortByName(rows);
    rewriteLocked(rows);
    return rows;
}

std::vector<UserMessage> PhoneBookStore::validate(const Contact& contact) {
    std::vector<UserMessage> messages;
    // Both checks run, so a contact lacking both fields gets two messages, the name first.
    if (contact.name.empty())
        messages.push_back({phone_book_text::kNameCaption, phone_book_text::kNameEmpty});
    if (contact.mobile.empty())
        messages.push_back({phone_book_text::kMobileCaption, phone_book_text::kMobileEmpty});
    return messages;
}

SaveResult PhoneBookStore::addContact(const Contact& contact) {
    // Validation runs before the lock and before any file access.
    SaveResult result{SaveOutcome::Invalid, validate(contact)};
    if (!result.messages.empty()) return result;
    // The contact is fitted before the duplicate check, so the mobile is compared as the file
    // would store it.
    Contact fitted = fitToRecord(contact);
    std::lock_guard lock(mutex_);
    PhoneBookFile book = readPhoneBookFile(files_);
    if (book.error != 0) return notStored(book.error);
    // The limit counts every record, named or not.
    if (book.records.size() >= kPhoneBookMaxContacts) {
        result.outcome = SaveOutcome::NotStored;
        result.messages.push_back(
            {phone_book_text::kContactsErrorCaption, phone_book_text::kPhoneBookFull});
        return result;
    }
    bool taken =
        std::any_of(book.records.begin(), book.records.end(),
                    [&fitted](const PhoneBookEntry& e) { return e.mobile == fitted.mobile; });
    if (taken) {
        result.outcome = SaveOutcome::Duplicate;
        result.messages.push_back(
            {phone_book_text::kDuplicateCaption, phone_book_text::kDuplicate});
        return result;
    }
    // The serial is the count + 1. With 3 records the file should be 906 bytes, and the new record
    // gets serial 4.
    int serial = static_cast<int>(book.records.size()) + 1;
    PhoneBookEntry entry = entryOf(serial, fitted);
    bool stored = false;
    // Equal sizes mean the file ends exactly on a record boundary, so appending keeps every record
    // on its stride.
    if (book.bytes == book.records.size() * kPhoneBookStride) {
        PhoneBookRecord record = encodePhoneBookRecord(entry);
        stored = files_.appendRecord(kPhoneBookFile, &record, sizeof record);
    } else {
        // A cut-short last write: appending behind it would shift every later record off the
        // stride, so the whole records and the new one are written afresh.
        book.records.push_back(entry);
        stored = storeRecords(kPhoneBookSortWorkFile, book.records);
    }
    // The errno value as it stands after the failed call is turned into the message.
    if (!stored) return notStored(errno);
    result.outcome = SaveOutcome::Saved;
    return result;
}

SaveResult PhoneBookStore::editContact(int serial, const Contact& contact) {
    SaveResult result{SaveOutcome::Invalid, validate(contact)};
    if (!result.messages.empty()) return result;
    std::lock_guard lock(mutex_);
    PhoneBookFile book = readPhoneBookFile(files_);
    if (book.error != 0) return notStored(book.error);
    result.outcome = SaveOutcome::NotStored;
    // Only a record that is there: a serial past the end would write behind the file.
    if (serial < 1 || static_cast<std::size_t>(serial) > book.records.size()) return result;
    PhoneBookRecord record = encodePhoneBookRecord(entryOf(serial, fitToRecord(contact)));
    // For example, serial 3 writes at byte 604 (2 × 302).
    std::size_t offset = static_cast<std::size_t>(serial - 1) * kPhoneBookStride;
    if (!files_.writeRecordAt(kPhoneBookFile, &record, sizeof record, offset))
        return notStored(errno);
    result.outcome = SaveOutcome::Saved;
    return result;
}

std::optional<std::vector<ContactRow>> PhoneBookStore::deleteContact(const ContactRow& selected) {
    std::lock_guard lock(mutex_);
    PhoneBookFile book = readPhoneBookFile(files_);
    auto holdsSelected = [&selected](const PhoneBookEntry& e) {
        return contactOf(e) == selected.contact;
    };
    std::size_t target = book.records.size();
    // The position is trusted only while it still holds the same contact. Otherwise the first
    // record with equal fields is taken, which covers a file that changed after the rows were
    // loaded.
    if (selected.position >= 1 &&
        static_cast<std::size_t>(selected.position) <= book.records.size() &&
        holdsSelected(book.records[static_cast<std::size_t>(selected.position - 1)])) {
        target = static_cast<std::size_t>(selected.position - 1);
    } else {
        target = static_cast<std::size_t>(
            std::find_if(book.records.begin(), book.records.end(), holdsSelected) -
            book.records.begin());
    }
    if (target == book.records.size()) return std::nullopt;

    std::vector<PhoneBookEntry> kept;
    std::vector<ContactRow> rows;
    kept.reserve(book.records.size());
    for (std::size_t i = 0; i < book.records.size(); ++i) {
        if (i == target) continue;
        // Serials close the gap: deleting position 2 of 4 makes records 3 and 4 become serials 2
        // and 3.
        int serial = static_cast<int>(kept.size()) + 1;
        PhoneBookEntry entry = book.records[i];
        entry.serial = std::to_string(serial);
        // Unnamed records stay in the file but give no row.
        if (!entry.name.empty()) rows.push_back(ContactRow{contactOf(entry), serial});
        kept.push_back(std::move(entry));
    }
    // A failed rebuild also yields nullopt, the same as a contact that was not found.
    if (!storeRecords(kPhoneBookDeleteWorkFile, kept)) return std::nullopt;
    sortByName(rows);
    return rows;
}

std::vector<ContactRow> PhoneBookStore::searchContacts(std::string_view text) const {
    // The search text is lowered once, outside the lock. Rows come back in file order, unsorted.
    std::string lowered = utf8::lower(text);
    std::lock_guard lock(mutex_);
    PhoneBookFile book = readPhoneBookFile(files_);
    std::vector<ContactRow> rows;
    for (std::size_t i = 0; i < book.records.size(); ++i) {
        Contact contact = contactOf(book.records[i]);
        if (!contact.name.empty() && holds(contact, lowered))
            rows.push_back(ContactRow{std::move(contact), static_cast<int>(i + 1)});
    }
    return rows;
}

bool PhoneBookStore::isDuplicateMobile(std::string_view mobile) const {
    // Fitted the same way as in addContact, so this check agrees with that method's duplicate
    // refusal.
    std::string_view fitted = utf8::fit(mobile, kPhoneBookNumberMax);
    std::lock_guard lock(mutex_);
    PhoneBookFile book = readPhoneBookFile(files_);
    return std::any_of(book.records.begin(), book.records.end(),
                       [fitted](const PhoneBookEntry& e) { return e.mobile == fitted; });
}

int PhoneBookStore::findByName(std::string_view name) const {
    std::lock_guard lock(mutex_);
    PhoneBookFile book = readPhoneBookFile(files_);
    for (std::size_t i = 0; i < book.records.size(); ++i)
        if (book.records[i].name == name) return static_cast<int>(i + 1);
    // The name must match exactly, byte for byte. When no record has it, the result is the record
    // count (0 for an empty file).
    return static_cast<int>(book.records.size());
}

ImportResult PhoneBookStore::syncFromContacts(const std::string& source,
                                              std::vector<ContactRow>& rows,
                                              const ProgressCallback& progress) {
    // `rows` is replaced by a fresh load. Each step locks on its own, and the final rewrite's
    // result is not checked.
    rows = loadAll(progress);
    ImportResult result = importContacts(source, rows, progress);
    sortByName(rows);
    rewriteFromRows(rows);
    return result;
}

}  // namespace talvo
