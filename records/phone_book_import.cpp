// The import of a vCard source into the phone book.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "records/contacts_source.h"
#include "records/phone_book_progress.h"
#include "records/phone_book_store.h"
#include "records/vcard_reader.h"

namespace talvo {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

UserMessage contactsError(const char* text) {
    return UserMessage{phone_book_text::kContactsErrorCaption, text};
}

bool sameNumbers(const PhoneBookEntry& record, const Contact& card) {
    return record.business == card.business && record.home == card.home &&
           record.mobile == card.mobile;
}

// The records of each name that were there when the import began: the first of each name is
// found by its name (the set holds record indexes, hashed and compared by name), the others
// follow it in file order through `next`.
class RecordsByName {
  public:
    explicit RecordsByName(const std::vector<PhoneBookEntry>& records)
        : records_(records),
          next_(records.size(), kNone),
          names_(records.size(), Hash{&records_}, Equal{&records_}) {
        std::vector<std::uint32_t> last(records.size(), kNone);
        for (std::uint32_t i = 0; i < records.size(); ++i) {
            auto [first, inserted] = names_.insert(i);
            if (inserted) {
                last[i] = i;
                continue;
            }
            next_[last[*first]] = i;
            last[*first] = i;
        }
    }

    // The first record named `name`, or kNone.
    std::uint32_t first(std::string_view name) const {
        auto found = names_.find(name);
        return found == names_.end() ? kNone : *found;
    }
    std::uint32_t next(std::uint32_t index) const { return next_[index]; }

  private:
    struct Hash {
        using is_transparent = void;
        const std::vector<PhoneBookEntry>* records;
        std::size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>{}(name);
        }
        std::size_t operator()(std::uint32_t index) const {
            return (*this)((*records)[index].name);
        }
    };
    struct Equal {
        using is_transparent = void;
        const std::vector<PhoneBookEntry>* records;
        std::string_view nameOf(std::uint32_t index) const { return (*records)[index].name; }
        std::string_view nameOf(std::string_view name) const { return name; }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            return nameOf(a) == nameOf(b);
        }
    };

    const std::vector<PhoneBookEntry>& records_;
    std::vector<std::uint32_t> next_;
    std::unordered_set<std::uint32_t, Hash, Equal> names_;
};

// A card whose name the phone book had, without a record of its very numbers.
struct LeftOver {
    std::uint32_t firstOfName;
    Contact contact;
};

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
        } else {
            result.skippedFiles.push_back(path);
        }
    }
    if (!paths || (readable.empty() && !paths->empty())) {
        result.error = contactsError(phone_book_text::kContactsSourceUnreadable);
        result.skippedFiles.clear();
        return result;
    }

    std::lock_guard lock(mutex_);
    PhoneBookFile book = readPhoneBookFile(files_);
    if (book.error != 0) {
        result.error = readProblem();
        return result;
    }
    // Every card is compared with the phone book as it was when the import began: the records
    // up to `original`, each serving at most one card.
    std::vector<PhoneBookEntry>& records = book.records;
    const auto original = static_cast<std::uint32_t>(records.size());
    const RecordsByName byName(records);
    std::vector<bool> used(original, false);
    std::vector<LeftOver> leftOvers;

    auto add = [&](Contact contact) {
        if (records.size() >= kPhoneBookMaxContacts) {
            ++result.notAdded;
            return;
        }
        int serial = static_cast<int>(records.size()) + 1;
        records.push_back(PhoneBookEntry{std::to_string(serial), contact.name, contact.business,
                                         contact.home, contact.mobile});
        rows.push_back(ContactRow{std::move(contact), serial});
        ++result.summary.added;
    };

    // The loaded list is in file order; another order is searched row by row.
    const bool rowsInFileOrder = std::is_sorted(
        rows.begin(), rows.end(),
        [](const ContactRow& a, const ContactRow& b) { return a.position < b.position; });
    auto rowAt = [&rows, rowsInFileOrder](int position) -> ContactRow* {
        auto holds = [position](const ContactRow& r) { return r.position == position; };
        auto row = rowsInFileOrder ? std::lower_bound(rows.begin(), rows.end(), position,
                                                      [](const ContactRow& r, int wanted) {
                                                          return r.position < wanted;
                                                      })
                                   : std::find_if(rows.begin(), rows.end(), holds);
        return row != rows.end() && holds(*row) ? &*row : nullptr;
    };

    ProgressReport report(progress, phone_book_text::kLoadingFromContacts, total, 1);
    std::size_t done = 0;
    std::size_t named = 0;
    auto take = [&](const VCard& card) {
        report.step(++done);
        if (card.contact.name.empty()) return;  // it could never be shown
        ++named;
        Contact contact = fitToRecord(card.contact);
        std::uint32_t first = byName.first(contact.name);
        if (first == kNone) {
            add(std::move(contact));
            return;
        }
        for (std::uint32_t i = first; i != kNone; i = byName.next(i)) {
            if (!used[i] && sameNumbers(records[i], contact)) {
                used[i] = true;
                ++result.summary.unchanged;
                return;
            }
        }
        leftOvers.push_back(LeftOver{first, std::move(contact)});
    };
    for (const auto& path : readable) readVCardFile(path, take);

    if (named == 0) {
        result.error = contactsError(phone_book_text::kContactsSourceEmpty);
        return result;
    }

    // The cards of each name left over take the records of that name left over.
    std::stable_sort(leftOvers.begin(), leftOvers.end(), [](const LeftOver& a, const LeftOver& b) {
        return a.firstOfName < b.firstOfName;
    });
    std::vector<std::uint32_t> free;
    for (std::size_t from = 0; from < leftOvers.size();) {
        std::size_t to = from;
        while (to < leftOvers.size() && leftOvers[to].firstOfName == leftOvers[from].firstOfName)
            ++to;
        free.clear();
        for (std::uint32_t i = leftOvers[from].firstOfName; i != kNone; i = byName.next(i))
            if (!used[i]) free.push_back(i);
        const std::size_t cards = to - from;
        // More records than cards: the cards go to the last ones, the records imported last.
        std::size_t skip = free.size() > cards ? free.size() - cards : 0;
        for (std::size_t k = 0; k < cards; ++k) {
            Contact& contact = leftOvers[from + k].contact;
            if (skip + k >= free.size()) {
                add(std::move(contact));
                continue;
            }
            // Rewritten where it lies, keeping its serial.
            std::uint32_t index = free[skip + k];
            used[index] = true;
            PhoneBookEntry& entry = records[index];
            entry.business = contact.business;
            entry.home = contact.home;
            entry.mobile = contact.mobile;
            if (ContactRow* row = rowAt(static_cast<int>(index) + 1))
                row->contact = std::move(contact);
            ++result.summary.changed;
        }
        from = to;
    }

    if (result.summary.added + result.summary.changed > 0)
        result.stored = storeRecords(kPhoneBookSortWorkFile, records);
    return result;
}

}  // namespace talvo
