// The import of a vCard source into the phone book.
#include <string>
#include <unordered_map>
#include <utility>

#include "records/contacts_source.h"
#include "records/phone_book_progress.h"
#include "records/phone_book_store.h"
#include "records/vcard_reader.h"

namespace talvo {
namespace {

UserMessage contactsError(const char* text) {
    return UserMessage{phone_book_text::kContactsErrorCaption, text};
}

}  // namespace

ImportResult PhoneBookStore::importContacts(const std::string& source,
                                            std::vector<ContactRow>& rows,
                                            const ProgressCallback& progress) {
    ImportResult result;
    if (source.empty()) {
        result.error = contactsError(phone_book_text::kNoContactsSource);
        return result;
    }
    auto paths = contactsSourceFiles(source);
    std::size_t total = 0;
    std::vector<std::string> readable;
    for (const auto& path : paths ? *paths : std::vector<std::string>{}) {
        if (auto count = countVCards(path)) {
            total += *count;
            readable.push_back(path);
        }
    }
    if (!paths || (readable.empty() && !paths->empty())) {
        result.error = contactsError(phone_book_text::kContactsSourceUnreadable);
        return result;
    }

    std::lock_guard lock(mutex_);
    // Every card is compared with the phone book as it was when the import began.
    const PhoneBookFile before = readPhoneBookFile(files_);
    std::unordered_map<std::string, std::size_t> lastOfName;
    for (std::size_t i = 0; i < before.records.size(); ++i) lastOfName[before.records[i].name] = i;
    std::vector<PhoneBookEntry> records = before.records;
    std::unordered_map<int, std::size_t> rowAt;
    for (std::size_t i = 0; i < rows.size(); ++i) rowAt[rows[i].position] = i;

    ProgressReport report(progress, phone_book_text::kLoadingFromContacts, total, 1);
    std::size_t done = 0;
    std::size_t named = 0;
    auto take = [&](const VCard& card) {
        report.step(++done);
        if (card.contact.name.empty()) return;  // it could never be shown
        ++named;
        Contact contact = fitToRecord(card.contact);
        auto found = lastOfName.find(contact.name);
        if (found == lastOfName.end()) {
            int serial = static_cast<int>(records.size()) + 1;
            records.push_back(PhoneBookEntry{std::to_string(serial), contact.name, contact.business,
                                             contact.home, contact.mobile});
            rows.push_back(ContactRow{std::move(contact), serial});
            ++result.summary.added;
            return;
        }
        const PhoneBookEntry& old = before.records[found->second];
        if (old.business == contact.business && old.home == contact.home &&
            old.mobile == contact.mobile) {
            ++result.summary.unchanged;
            return;
        }
        // Rewritten where it lies, keeping its serial.
        PhoneBookEntry& entry = records[found->second];
        entry.business = contact.business;
        entry.home = contact.home;
        entry.mobile = contact.mobile;
        int position = static_cast<int>(found->second) + 1;
        if (auto row = rowAt.find(position); row != rowAt.end())
            rows[row->second].contact = std::move(contact);
        ++result.summary.changed;
    };
    for (const auto& path : readable) readVCardFile(path, take);

    if (named == 0) {
        result.error = contactsError(phone_book_text::kContactsSourceEmpty);
        return result;
    }
    if (result.summary.added + result.summary.changed > 0)
        result.stored = storeRecords(kPhoneBookSortWorkFile, records);
    return result;
}

}  // namespace talvo
