/*
 * Exercises PhoneBookStore, which loads, sorts, adds, edits, deletes and searches contacts in the
 * phone book file held by RecordFiles. Loading turns named records into ContactRow values whose
 * position is the record's 1-based place in the file, and these rows are what deleteContact and
 * rewriteFromRows take back. Whole-file rebuilds go through a work file (kPhoneBookSortWorkFile,
 * kPhoneBookDeleteWorkFile) that must not outlive the call, and they leave the file owner-only.
 * Results are read back through readPhoneBook and lookupContactName, so the tests also pin the
 * on-disk format those readers expect.
 */
#include "records/phone_book_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "records/phone_book_lookup.h"
#include "tests/support/temp_dir.h"

namespace talvo {
namespace {

class PhoneBookStoreTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    RecordFiles files{dir.prefix()};
    PhoneBookStore store{files};

    void append(const PhoneBookEntry& entry) {
        PhoneBookRecord record = encodePhoneBookRecord(entry);
        ASSERT_TRUE(files.appendRecord(kPhoneBookFile, &record, sizeof record));
    }
    std::vector<PhoneBookEntry> book() const { return readPhoneBook(files); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : book()) out.push_back(e.name);
        return out;
    }
    std::vector<std::string> serials() const {
        std::vector<std::string> out;
        for (const auto& e : book()) out.push_back(e.serial);
        return out;
    }
    Bytes raw() const { return files.readWhole(kPhoneBookFile).value_or(Bytes{}); }
    // Masks off the file type bits so only permission bits are compared; a failed stat leaves st
    // zeroed and gives 0.
    mode_t modeOf(const std::string& name) const {
        struct stat st {};
        ::stat(files.pathOf(name).c_str(), &st);
        return st.st_mode & 0777;
    }
};

TEST_F(PhoneBookStoreTest, LoadingReportsProgressInTenthsAndSkipsUnnamedRecords) {
    for (int i = 0; i < 20; ++i)
        append({"7", i == 3 ? "" : "Name" + std::to_string(i), "", "", std::to_string(i)});
    std::vector<TaskProgress> seen;
    auto rows = store.loadAll([&seen](const TaskProgress& p) { seen.push_back(p); });
    ASSERT_EQ(rows.size(), 19u);
    // Record 3 has no name and is dropped, so rows[3] is the fifth record, Name4, and its position
    // 5 is its place in the file, not in rows.
    EXPECT_EQ(rows[3].contact.name, "Name4");
    EXPECT_EQ(rows[3].position, 5);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].status, "Loading contact from file");
    // The first report comes before any record is read and counts all 20 records, named or not.
    EXPECT_EQ(seen[0].total, 20);
    EXPECT_EQ(seen[0].done, 0);
    // Every later report is a whole tenth, strictly larger than the one before, and equal to done
    // * 100 / 20.
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].percent % 10, 0);
        EXPECT_GT(seen[i].percent, seen[i - 1].percent);
        EXPECT_EQ(seen[i].percent, seen[i].done * 100 / 20);
    }
    EXPECT_EQ(seen.back().percent, 90);  // one of the twenty records has no name
}

TEST_F(PhoneBookStoreTest, AOneRecordFileWithoutItsLineEndLoadsAtFullPercentage) {
    // A 300-byte file lacks the CR LF and a 301-byte one has only the CR; both must count as one
    // record, so the total is 1 and loading ends at 100 percent.
    for (std::size_t size : {300u, 301u}) {
        SCOPED_TRACE(size);
        PhoneBookRecord record = encodePhoneBookRecord({"1", "Solo", "", "", "5"});
        Bytes bytes(reinterpret_cast<std::uint8_t*>(&record),
                    reinterpret_cast<std::uint8_t*>(&record) + sizeof record);
        // At 301 the image gains one CR byte; at 300 it is unchanged.
        bytes.resize(size, '\r');
        ASSERT_TRUE(files.replaceWhole(kPhoneBookFile, bytes.data(), bytes.size()));
        std::vector<TaskProgress> seen;
        auto rows = store.loadAll([&seen](const TaskProgress& p) { seen.push_back(p); });
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(seen.front().total, 1);
        EXPECT_EQ(seen.back().percent, 100);
    }
}

TEST_F(PhoneBookStoreTest, OpeningSortsByNameAndNumbersSerialsAsPositions) {
    append({"9", "carl", "", "", "3"});
    append({"2", "", "", "", "lost"});
    append({"5", "Alice", "", "", "1"});
    append({"1", "\xC3\x89mile", "", "", "4"});  // É sorts as é, after the ASCII letters
    append({"3", "bob", "", "", "2"});
    auto rows = store.reloadSorted();
    // Names sort without regard to case, the unnamed record is dropped from the file, and serials
    // are rewritten as 1 to 4 to match the new order.
    EXPECT_EQ(names(), (std::vector<std::string>{"Alice", "bob", "carl", "\xC3\x89mile"}));
    EXPECT_EQ(serials(), (std::vector<std::string>{"1", "2", "3", "4"}));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].contact.name, "carl");
    // carl is third in sorted order, so its position is 3.
    EXPECT_EQ(rows[2].position, 3);
    EXPECT_EQ(raw().size(), 4 * kPhoneBookStride);
    EXPECT_EQ(modeOf(kPhoneBookFile), 0600u);
    // The work file used for the rebuild is gone once reloadSorted returns.
    EXPECT_FALSE(files.exists(kPhoneBookSortWorkFile));
}

TEST_F(PhoneBookStoreTest, ARebuildThatCannotBeWrittenLeavesThePhoneBookWhole) {
    append({"1", "Keep", "", "", "1"});
    Bytes before = raw();
    // A ContactRow holds the name, business, home and mobile texts, then a position, here 0.
    std::vector<ContactRow> rows = {{{"New", "", "", "2"}, 0}};
    // A stale work file of another owner's making is started afresh.
    ASSERT_TRUE(files.replaceWhole(kPhoneBookSortWorkFile, "junk", 4));
    ::chmod(files.pathOf(kPhoneBookSortWorkFile).c_str(), 0644);
    ASSERT_TRUE(store.rewriteFromRows(rows));
    EXPECT_EQ(names(), (std::vector<std::string>{"New"}));
    EXPECT_EQ(modeOf(kPhoneBookFile), 0600u);

    ASSERT_TRUE(files.replaceWhole(kPhoneBookFile, before.data(), before.size()));
    // A work file that cannot be made.
    ASSERT_EQ(::mkdir(files.pathOf(kPhoneBookSortWorkFile).c_str(), 0700), 0);
    EXPECT_FALSE(store.rewriteFromRows(rows));
    EXPECT_EQ(raw(), before);
    std::vector<ContactRow> none;
    // An empty row list succeeds without writing, leaving the old records in place rather than an
    // empty file.
    EXPECT_TRUE(store.rewriteFromRows(none));
    EXPECT_EQ(raw(), before);
}

TEST_F(PhoneBookStoreTest, AddValidatesInOrderAndRefusesATakenMobileNumber) {
    auto empty = store.addContact({"", "", "", ""});
    EXPECT_EQ(empty.outcome, SaveOutcome::Invalid);
    // Both problems are reported from one call, the name first, and the mobile problem carries the
    // "Business Number" caption.
    EXPECT_EQ(empty.messages,
              (std::vector<UserMessage>{{"Contact Name", "Name must not be empty"},
                                        {"Business Number", "Mobile Number must not be empty"}}));
    EXPECT_FALSE(files.exists(kPhoneBookFile));

    // Ann and Bob take serials 1 and 2 from the count of whole records already stored.
    EXPECT_EQ(store.addContact({"Ann", "", "", "0171"}).outcome, SaveOutcome::Saved);
    EXPECT_EQ(store.addContact({"Bob", "021", "", "0182"}).outcome, SaveOutcome::Saved);
    auto duplicate = store.addContact({"Cy", "", "", "0171"});
    EXPECT_EQ(duplicate.outcome, SaveOutcome::Duplicate);
    EXPECT_EQ(duplicate.messages,
              (std::vector<UserMessage>{
                  {"Duplicate Entry", "Contact with this number already exists."}}));
    EXPECT_EQ(book(), (std::vector<PhoneBookEntry>{{"1", "Ann", "", "", "0171"},
                                                   {"2", "Bob", "021", "", "0182"}}));
    EXPECT_TRUE(store.isDuplicateMobile("0182"));
    // The duplicate check compares the whole mobile text, so the prefix "018" does not clash with
    // "0182".
    EXPECT_FALSE(store.isDuplicateMobile("018"));
    // Editing to a taken number is accepted.
    EXPECT_EQ(store.editContact(2, {"Bob", "", "", "0171"}).outcome, SaveOutcome::Saved);
    EXPECT_EQ(book()[1], (PhoneBookEntry{"2", "Bob", "", "", "0171"}));
}

TEST_F(PhoneBookStoreTest, AddingBehindACutShortRecordKeepsTheStride) {
    append({"1", "Ann", "", "", "1"});
    Bytes bytes = raw();
    // 120 bytes are less than a 302-byte stride; the next add must start at offset 302, so the
    // file ends at two strides and Bob takes serial 2.
    bytes.insert(bytes.end(), 120, 'x');
    ASSERT_TRUE(files.replaceWhole(kPhoneBookFile, bytes.data(), bytes.size()));
    EXPECT_EQ(store.addContact({"Bob", "", "", "2"}).outcome, SaveOutcome::Saved);
    EXPECT_EQ(raw().size(), 2 * kPhoneBookStride);
    EXPECT_EQ(book(),
              (std::vector<PhoneBookEntry>{{"1", "Ann", "", "", "1"}, {"2", "Bob", "", "", "2"}}));
}

TEST_F(PhoneBookStoreTest, EditWritesInPlaceOnlyARecordThatIsThere) {
    append({"1", "Ann", "", "", "1"});
    append({"2", "Bob", "", "", "2"});
    EXPECT_EQ(store.editContact(1, {"Anna", "b", "h", "m"}).outcome, SaveOutcome::Saved);
    EXPECT_EQ(book()[0], (PhoneBookEntry{"1", "Anna", "b", "h", "m"}));
    // An edit runs the same validation as an add, so clearing the mobile is refused.
    EXPECT_EQ(store.editContact(1, {"Anna", "", "", ""}).outcome, SaveOutcome::Invalid);
    // Only serials 1 and 2 name stored records; 0, -1 and 3 are refused, and the file keeps its
    // two strides.
    for (int serial : {0, -1, 3}) {
        EXPECT_EQ(store.editContact(serial, {"X", "", "", "9"}).outcome, SaveOutcome::NotStored);
    }
    EXPECT_EQ(raw().size(), 2 * kPhoneBookStride);
    EXPECT_EQ(store.findByName("Bob"), 2);
    EXPECT_EQ(store.findByName("bob"), 2);  // none: the record count
}

TEST_F(PhoneBookStoreTest, DeletionDropsTheSelectedRecordOnly) {
    append({"1", "Ann", "", "", "1"});
    append({"2", "Bob", "", "", "2"});  // the same empty business number as Ann and Cy
    append({"3", "", "", "", "unnamed"});
    append({"4", "Cy", "", "", "3"});
    // Bob shares Ann's and Cy's empty business and home texts, so the row's position 2 picks the
    // record to drop.
    auto rows = store.deleteContact({{"Bob", "", "", "2"}, 2});
    ASSERT_TRUE(rows);
    // The remaining records are renumbered 1 to 3, the unnamed one included.
    EXPECT_EQ(book(), (std::vector<PhoneBookEntry>{{"1", "Ann", "", "", "1"},
                                                   {"2", "", "", "", "unnamed"},
                                                   {"3", "Cy", "", "", "3"}}));
    // The returned rows skip the unnamed record, so Cy's position is 3, its place in the rebuilt
    // file.
    EXPECT_EQ(*rows,
              (std::vector<ContactRow>{{{"Ann", "", "", "1"}, 1}, {{"Cy", "", "", "3"}, 3}}));
    EXPECT_FALSE(files.exists(kPhoneBookDeleteWorkFile));
    EXPECT_EQ(modeOf(kPhoneBookFile), 0600u);

    // A row whose position has moved on is found by its texts; an unknown row drops nothing.
    EXPECT_TRUE(store.deleteContact({{"Cy", "", "", "3"}, 1}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Ann", ""}));
    EXPECT_FALSE(store.deleteContact({{"Zed", "", "", "9"}, 1}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Ann", ""}));
}

TEST_F(PhoneBookStoreTest, SearchMatchesAnyFieldWithoutRegardToCase) {
    append({"1", "Ann Lee", "021-555", "", "0171"});
    append({"2", "Bob", "", "HOME-9", "0182"});
    append({"3", "", "", "", "0171 unnamed"});
    append({"4", "\xC3\x84rger", "", "", "5"});
    auto positions = [this](std::string_view text) {
        std::vector<int> out;
        for (const auto& row : store.searchContacts(text)) out.push_back(row.position);
        return out;
    };
    EXPECT_EQ(positions("lee"), (std::vector<int>{1}));
    EXPECT_EQ(positions("home-"), (std::vector<int>{2}));
    // Record 3 also holds "0171" but has no name, so search leaves it out, as loading does.
    EXPECT_EQ(positions("017"), (std::vector<int>{1}));
    // Lower-case "ä" finds "Ärger", so case folding covers this non-ASCII letter too.
    EXPECT_EQ(positions("\xC3\xA4rg"), (std::vector<int>{4}));
    // The empty text matches every named row.
    EXPECT_EQ(positions(""), (std::vector<int>{1, 2, 4}));
    EXPECT_TRUE(positions("zzz").empty());
}

TEST_F(PhoneBookStoreTest, LongTextsAreCutAtACharacterBoundary) {
    std::string name(97, 'n');
    name += "\xE2\x82\xAC";  // a three-byte character across the 99-byte limit
    std::string mobile = std::string(48, '1') + "\xC3\xA9";
    ASSERT_EQ(store.addContact({name, "", "", mobile}).outcome, SaveOutcome::Saved);
    // The 97 n's plus the three-byte character would take 100 bytes, over the 99 the name field
    // holds, so the whole character is dropped rather than split; the mobile's two-byte é is
    // dropped the same way at 49.
    EXPECT_EQ(book()[0].name, std::string(97, 'n'));
    EXPECT_EQ(book()[0].mobile, std::string(48, '1'));
    // The full uncut mobile still counts as taken, though the stored text lost its last character.
    EXPECT_TRUE(store.isDuplicateMobile(mobile));
}

TEST_F(PhoneBookStoreTest, TheLookupReadsTheStoresFile) {
    store.addContact({"Ann", "021-555", "", "+8801712345678"});
    store.reloadSorted();
    EXPECT_EQ(lookupContactName(files, "021-5551"), "Ann");
    // "99021-555123" is 5 longer than the business number, one past the tolerance.
    EXPECT_EQ(lookupContactName(files, "99021-555123"), "");
    EXPECT_EQ(lookupContactName(files, "01712345678"), "Ann");
}

TEST_F(PhoneBookStoreTest, TheLookupNeverFindsTheFileHalfRebuilt) {
    for (int i = 0; i < 300; ++i)
        append({"1", "Name" + std::to_string(i), "", "", "0170000" + std::to_string(1000 + i)});
    // Name299's mobile is "0170000" + "1299", the text looked up below.
    std::atomic<bool> done{false};
    // Each of the 150 rounds reverses the record order and rewrites the whole file while the main
    // thread keeps looking up the last record.
    std::thread worker([this, &done] {
        for (int round = 0; round < 150; ++round) {
            auto rows = store.loadAll();
            std::reverse(rows.begin(), rows.end());
            store.rewriteFromRows(rows);
        }
        done = true;
    });
    int misses = 0;
    while (!done)
        if (lookupContactName(files, "01700001299") != "Name299") ++misses;
    worker.join();
    // Any lookup that saw an empty, partial or missing file would miss Name299 and be counted
    // here.
    EXPECT_EQ(misses, 0);
}

}  // namespace
}  // namespace talvo
