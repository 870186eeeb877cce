/*
 * Tests the phone book's import from vCard sources and the writing of edited contacts back into
 * those sources. It uses two temporary directories: one for the phone book and other record files,
 * one for the card files that source writes. card maps its three numbers to WORK, HOME and CELL
 * lines. contacts reads the phone book back as name, business, home and mobile in file order.
 * Imports are checked as counts of added, changed and unchanged cards plus errors and notices.
 * Source updates are checked byte for byte against the expected text and the file's metadata.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "records/contacts_source.h"
#include "records/phone_book_store.h"
#include "records/stale_work_files.h"
#include "records/vcard_update.h"
#include "tests/support/other_user.h"
#include "tests/support/temp_dir.h"

namespace talvo {
namespace {

// Binary mode, so CR LF and non-UTF-8 bytes land in the file exactly as given.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A missing file gives an empty string, since the stream then yields nothing.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string card(const std::string& name, const std::string& work, const std::string& home,
                 const std::string& cell) {
    // A vCard 3.0 card with CR LF line ends; an empty number gets no TEL line at all.
    std::string text = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\n";
    if (!work.empty()) text += "TEL;TYPE=WORK:" + work + "\r\n";
    if (!home.empty()) text += "TEL;TYPE=HOME:" + home + "\r\n";
    if (!cell.empty()) text += "TEL;TYPE=CELL:" + cell + "\r\n";
    return text + "END:VCARD\r\n";
}

class ContactsImportTest : public ::testing::Test {
  protected:
    test::TempDir home;
    test::TempDir sources;
    RecordFiles files{home.prefix()};
    PhoneBookStore store{files};

    // Returns the full path, which is what import and update calls take.
    std::string source(const std::string& name, const std::string& text) {
        std::string path = sources.prefix() + name;
        writeText(path, text);
        return path;
    }
    // Drops the serial so comparisons cover the four contact fields only.
    std::vector<Contact> contacts() const {
        std::vector<Contact> out;
        for (const auto& e : readPhoneBook(files))
            out.push_back({e.name, e.business, e.home, e.mobile});
        return out;
    }
};

TEST_F(ContactsImportTest, IdenticalChangedAndNewCards) {
    store.addContact({"Same", "1", "", "11"});
    store.addContact({"Twice", "2", "", "21"});
    store.addContact({"Twice", "3", "", "31"});  // the last of a name decides
    store.addContact({"Moved", "4", "", "41"});
    // rows starts as the four stored contacts and is updated in place by the import.
    auto rows = store.loadAll();
    std::string path =
        source("all.vcf", card("Same", "1", "", "11") + card("Twice", "3", "", "31") +
                              card("Moved", "4", "", "42") + card("Fresh", "", "5", "") +
                              card("", "9", "", ""));
    ImportResult result = store.importContacts(path, rows);
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(result.stored);
    // Counts are added, changed, unchanged: Fresh was added, Moved changed its mobile, and Same
    // and the second Twice match exactly.
    EXPECT_EQ(result.summary, (ImportSummary{1, 1, 2}));
    // The first Twice record is untouched because only the last record of that name was compared,
    // and Moved keeps its place.
    EXPECT_EQ(contacts(), (std::vector<Contact>{{"Same", "1", "", "11"},
                                                {"Twice", "2", "", "21"},
                                                {"Twice", "3", "", "31"},
                                                {"Moved", "4", "", "42"},
                                                {"Fresh", "", "5", ""}}));
    // The new contact takes serial 5, one past the four existing records.
    EXPECT_EQ(readPhoneBook(files)[4].serial, "5");
    ASSERT_EQ(rows.size(), 5u);
    // The changed row keeps position 4 and the new one is appended as 5.
    EXPECT_EQ(rows[3], (ContactRow{{"Moved", "4", "", "42"}, 4}));
    EXPECT_EQ(rows[4], (ContactRow{{"Fresh", "", "5", ""}, 5}));

    // Again: nothing changes.
    std::vector<ContactRow> again;
    // syncFromContacts fills an empty vector, and its front is Fresh, so these rows come sorted by
    // name rather than in file order.
    result = store.syncFromContacts(path, again);
    // All four named cards are now unchanged.
    EXPECT_EQ(result.summary, (ImportSummary{0, 0, 4}));
    EXPECT_EQ(again.size(), 5u);
    EXPECT_EQ(again.front().contact.name, "Fresh");
}

// Cards of one name are matched to records of that name one to one: first each to a record with
// its very numbers, then those left over in order to the records left over. An unchanged source
// changes nothing however often it is read, and a changed card changes its own record only.
TEST_F(ContactsImportTest, CardsOfTheSameNameKeepTheirOwnRecords) {
    // Each import writes the text to the same file and syncs it, returning only the counts.
    auto import = [this](const std::string& text) {
        std::string path = source("same.vcf", text);
        std::vector<ContactRow> rows;
        ImportResult result = store.syncFromContacts(path, rows);
        EXPECT_FALSE(result.error);
        return result.summary;
    };
    // Sorted John mobiles, so checks don't depend on record order.
    auto johns = [this] {
        std::vector<std::string> numbers;
        for (const Contact& c : contacts())
            if (c.name == "John") numbers.push_back(c.mobile);
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    };
    using Numbers = std::vector<std::string>;
    const std::string three =
        card("John", "", "", "111") + card("John", "", "", "222") + card("John", "", "", "333");
    // First read of three cards: all are added.
    EXPECT_EQ(import(three), (ImportSummary{3, 0, 0}));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(import(three), (ImportSummary{0, 0, 3}));
        EXPECT_EQ(johns(), (Numbers{"111", "222", "333"}));
    }
    // In another order: still nothing to change.
    EXPECT_EQ(import(card("John", "", "", "333") + card("John", "", "", "111") +
                     card("John", "", "", "222")),
              (ImportSummary{0, 0, 3}));
    // One card changed: its record takes the new number, the others stay.
    const std::string changed =
        card("John", "", "", "111") + card("John", "", "", "444") + card("John", "", "", "333");
    // Only the 444 card lacks an exact match, so it takes the one record left over, the 222 one.
    EXPECT_EQ(import(changed), (ImportSummary{0, 1, 2}));
    EXPECT_EQ(johns(), (Numbers{"111", "333", "444"}));
    EXPECT_EQ(import(changed), (ImportSummary{0, 0, 3}));
    // Two identical cards are two contacts.
    EXPECT_EQ(import(changed + card("John", "", "", "111")), (ImportSummary{1, 0, 3}));
    EXPECT_EQ(johns(), (Numbers{"111", "111", "333", "444"}));
    // Fewer cards than records: a changed card takes the last record of that name (the one
    // added last), as a single card always did.
    store.addContact({"Ann", "", "", "1"});
    store.addContact({"Ann", "", "", "2"});
    std::vector<ContactRow> rows;
    // Neither Ann record has 4; with one card and two records, the last record, 2, becomes 4.
    EXPECT_EQ(store.syncFromContacts(source("ann.vcf", card("Ann", "", "", "4")), rows).summary,
              (ImportSummary{0, 1, 0}));
    Numbers anns;
    for (const Contact& c : contacts())
        if (c.name == "Ann") anns.push_back(c.mobile);
    EXPECT_EQ(anns, (Numbers{"1", "4"}));
}

TEST_F(ContactsImportTest, AFolderOfCardsInAnyForm) {
    source("b.vcf", card("Bee", "", "", "2"));
    // A 2.1 card with LF endings, an ISO-8859-1 N line and no FN: the name is built as given name
    // then family name, converted to UTF-8.
    source("a.VCF",
           "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=ISO-8859-1:M\xFCller;Ute\nTEL;CELL:1\nEND:VCARD\n");
    source("c.vcard", card("Cee", "", "", "4"));
    // A .txt file and a hidden file are skipped though they hold cards, while the .VCF and .vcard
    // names are taken.
    source("notes.txt", card("Not a card file", "", "", "3"));
    source(".hidden.vcf", card("Hidden", "", "", "5"));
    std::vector<ContactRow> rows;
    ImportResult result = store.syncFromContacts(sources.path(), rows);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.summary, (ImportSummary{3, 0, 0}));
    // The stored order follows the names, not the files: Ute from a.VCF comes last.
    EXPECT_EQ(contacts(),
              (std::vector<Contact>{
                  {"Bee", "", "", "2"}, {"Cee", "", "", "4"}, {"Ute M\xC3\xBCller", "", "", "1"}}));
}

TEST_F(ContactsImportTest, SourceErrorsLeaveThePhoneBookAlone) {
    store.addContact({"Kept", "", "", "1"});
    Bytes before = *files.readWhole(kPhoneBookFile);
    struct Case {
        const char* why;
        std::string source;
        const char* text;
    };
    test::TempDir emptyFolder;
    // With mode 0 a normal user cannot read it; root still can, which the next line checks so that
    // case can be skipped.
    std::string unreadable = source("locked.vcf", card("X", "", "", "1"));
    ::chmod(unreadable.c_str(), 0);
    bool rootCanReadAnything = ::access(unreadable.c_str(), R_OK) == 0;
    const Case cases[] = {
        {"none chosen", "", "No contacts source is chosen."},
        {"vanished", sources.prefix() + "gone.vcf", "Unable to read the contacts source."},
        {"no contacts", source("empty.vcf", "BEGIN:VCARD\nTEL:1\nEND:VCARD\njunk\n"),
         "The contacts source holds no contacts."},
        {"a folder without cards", emptyFolder.path(), "The contacts source holds no contacts."},
        {"unreadable", unreadable, "Unable to read the contacts source."},
    };
    for (const auto& c : cases) {
        if (c.source == unreadable && rootCanReadAnything) continue;
        SCOPED_TRACE(c.why);
        auto rows = store.loadAll();
        ImportResult result = store.importContacts(c.source, rows);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(*result.error, (UserMessage{"Contacts Error", c.text}));
        // Each failure leaves the file byte for byte as it was, and rows still holds just the one
        // contact.
        EXPECT_EQ(*files.readWhole(kPhoneBookFile), before);
        EXPECT_EQ(rows.size(), 1u);
    }
}

TEST_F(ContactsImportTest, TenThousandContactsWithProgressMoving) {
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        // Names count down while numbers count up, so file order differs from the sorted order the
        // rows are checked in.
        text += card("Contact " + std::to_string(10000 - i), "", "", "+88017" + std::to_string(i));
        if (i % 10 == 0)
            text.insert(text.size() - 11, "PHOTO;ENCODING=b:" + std::string(4000, 'Q') + "\r\n");
    }
    std::string path = source("many.vcf", text);
    std::vector<TaskProgress> seen;
    std::vector<ContactRow> rows;
    ImportResult result =
        store.syncFromContacts(path, rows, [&seen](const TaskProgress& p) { seen.push_back(p); });
    EXPECT_EQ(result.summary.added, 10000);
    ASSERT_EQ(rows.size(), 10000u);
    // Sorted as text, Contact 1 comes first and Contact 9999 last, since 9999 sorts after 10000.
    EXPECT_EQ(rows.front().contact.name, "Contact 1");
    EXPECT_EQ(rows.back().contact.name, "Contact 9999");
    // Positions are 1-based, and the sixth stored record's serial agrees.
    EXPECT_EQ(rows[5].position, 6);
    EXPECT_EQ(readPhoneBook(files)[5].serial, "6");

    std::vector<int> importing;
    for (const auto& p : seen)
        if (p.status == "Loading contact from Contacts") importing.push_back(p.percent);
    ASSERT_EQ(importing.size(), 101u);  // the count first, then each percent
    // Percents arrive in order, one each from 0 to 100, with no repeats or gaps.
    for (std::size_t i = 0; i < importing.size(); ++i) EXPECT_EQ(importing[i], static_cast<int>(i));
    // The last progress of all reports all 10000 done.
    EXPECT_EQ(seen.back().done, 10000);
    EXPECT_EQ(seen.back().total, 10000);
}

// A phone book left by another user cannot be read: it shows as such and every change refuses,
// so its contacts are never written over.
TEST_F(ContactsImportTest, AnUnreadablePhoneBookIsReportedAndNeverReplaced) {
    store.addContact({"Kept", "", "", "1"});
    store.addContact({"Also kept", "", "", "2"});
    Bytes before = *files.readWhole(kPhoneBookFile);
    std::string path = source("new.vcf", card("New", "", "", "3"));
    // The phone user may enter both directories and read the source, but the phone book itself
    // becomes another user's file.
    test::giveToPhoneUser(home.path());
    test::letEveryoneThrough(sources.path());
    test::makeForeign(files.pathOf(kPhoneBookFile));
    // The same File Error is expected from every refusal below.
    const UserMessage problem{"File Error", "Unable to read " + files.pathOf(kPhoneBookFile) +
                                                ": " + std::strerror(EACCES)};
    {
        test::AsPhoneUser phoneUser;
        EXPECT_EQ(store.readProblem(), problem);
        EXPECT_TRUE(store.loadAll().empty());
        std::vector<ContactRow> rows;
        ImportResult result = store.syncFromContacts(path, rows);
        EXPECT_EQ(result.error, problem);
        // Adding is refused with NotStored and the read problem as its only message.
        SaveResult added = store.addContact({"New", "", "", "3"});
        EXPECT_EQ(added.outcome, SaveOutcome::NotStored);
        EXPECT_EQ(added.messages, std::vector<UserMessage>{problem});
        EXPECT_EQ(store.editContact(1, {"Kept", "", "", "9"}).messages,
                  std::vector<UserMessage>{problem});
        // Deleting, rewriting from rows and reloading all refuse or show nothing.
        EXPECT_FALSE(store.deleteContact(ContactRow{{"Kept", "", "", "1"}, 1}));
        std::vector<ContactRow> shown{{{"New", "", "", "3"}, 1}};
        EXPECT_FALSE(store.rewriteFromRows(shown));
        EXPECT_TRUE(store.reloadSorted().empty());
    }
    // Back outside the phone user's scope, the original bytes are intact.
    EXPECT_EQ(*files.readWhole(kPhoneBookFile), before);
}

// A file of a folder that cannot be read is named; the others are imported.
TEST_F(ContactsImportTest, FilesOfAFolderThatCannotBeReadAreNamed) {
    source("a.vcf", card("Ann", "", "", "1"));
    std::string locked = source("b.vcf", card("Bob", "", "", "2"));
    test::giveToPhoneUser(home.path());
    test::letEveryoneThrough(sources.path());
    test::makeForeign(locked);
    test::AsPhoneUser phoneUser;
    std::vector<ContactRow> rows;
    // The folder itself is readable, so the import succeeds with a.vcf and names b.vcf in a
    // notice.
    ImportResult result = store.syncFromContacts(sources.path(), rows);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.summary, (ImportSummary{1, 0, 0}));
    EXPECT_EQ(result.notices(),
              (std::vector<UserMessage>{{"Contacts Error", "Unable to read " + locked +
                                                               "; its contacts were left out."}}));
}

// The phone book keeps at most kPhoneBookMaxContacts: an import fills it up and says how many
// cards found no room; adding refuses.
TEST_F(ContactsImportTest, AFullPhoneBookTakesNoMore) {
    Bytes image;
    // Builds one record fewer than the limit, each encoded record followed by CR LF, and writes
    // the image directly.
    for (std::size_t i = 1; i < kPhoneBookMaxContacts; ++i) {
        PhoneBookRecord record =
            encodePhoneBookRecord({std::to_string(i), "C" + std::to_string(i), "", "", "1"});
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
        image.insert(image.end(), bytes, bytes + sizeof record);
        image.insert(image.end(), {'\r', '\n'});
    }
    ASSERT_TRUE(files.replaceWhole(kPhoneBookFile, image.data(), image.size()));
    std::vector<ContactRow> rows = store.loadAll();
    ImportResult result =
        store.importContacts(source("three.vcf", card("X1", "", "", "1") + card("X2", "", "", "2") +
                                                     card("X3", "", "", "3")),
                             rows);
    // One card fills the last free place; the other two are counted in notAdded and named in the
    // notice alongside the limit.
    EXPECT_EQ(result.summary, (ImportSummary{1, 0, 0}));
    EXPECT_EQ(result.notAdded, 2);
    EXPECT_EQ(result.notices(),
              (std::vector<UserMessage>{{"Contacts Error",
                                         "The phone book is full: it keeps at most 100000 "
                                         "contacts. 2 new contacts were not added."}}));
    EXPECT_EQ(readPhoneBook(files).size(), kPhoneBookMaxContacts);
    // With the book full, adding one contact is refused with one message.
    SaveResult added = store.addContact({"Y", "", "", "4"});
    EXPECT_EQ(added.outcome, SaveOutcome::NotStored);
    EXPECT_EQ(added.messages.size(), 1u);
}

// A path typed relative to the current folder is kept absolute.
TEST_F(ContactsImportTest, ARelativeSourceIsKeptAbsolute) {
    char here[4096];
    ASSERT_TRUE(::getcwd(here, sizeof here));
    // Relative paths are resolved against the current folder at call time, so it is changed before
    // and restored after.
    ASSERT_EQ(::chdir(sources.path().c_str()), 0);
    ASSERT_TRUE(rememberContactsSource(files, "./x.vcf"));
    std::string absolute = absoluteSourcePath("x.vcf");
    ASSERT_EQ(::chdir(here), 0);
    // Read back after returning to the original folder, the stored path still names the file in
    // sources, without the ./.
    EXPECT_EQ(chosenContactsSource(files), sources.prefix() + "x.vcf");
    EXPECT_EQ(absolute, sources.prefix() + "x.vcf");
    // An absolute path comes back unchanged.
    EXPECT_EQ(absoluteSourcePath("/a/b.vcf"), "/a/b.vcf");
}

TEST_F(ContactsImportTest, TheChosenSourceIsKeptForTheOwnerOnly) {
    // Nothing chosen yet gives an empty optional.
    EXPECT_FALSE(chosenContactsSource(files));
    ASSERT_TRUE(rememberContactsSource(files, "/home/someone/My Contacts"));
    EXPECT_EQ(chosenContactsSource(files), "/home/someone/My Contacts");
    struct stat st {};
    ASSERT_EQ(::stat(files.pathOf(kContactsSourceFile).c_str(), &st), 0);
    // Only the owner may read or write the file that records the choice.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

class SourceUpdateTest : public ContactsImportTest {};

TEST_F(SourceUpdateTest, OnlyTheNameAndNumberLinesOfThatCardChange) {
    // The card to edit sits between two Bob cards; it has a quoted, grouped work TEL, a folded
    // PHOTO, a HOME TEL and an escaped NOTE.
    std::string before =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann "
        "Lee\r\nN:Lee;Ann;;;\r\nitem1.TEL;TYPE=\"work,voice\";PREF=1:021\r\n"
        "PHOTO;ENCODING=b:AAAA\r\n BBBB\r\nTEL;TYPE=HOME:022\r\nNOTE:keep me\\, "
        "exactly\r\nEND:VCARD\r\n";
    std::string other = card("Bob", "1", "", "2");
    std::string path = source("book.vcf", other + before + other);
    ::chmod(path.c_str(), 0640);

    // Changes the work number, empties the home number, adds a mobile and renames to a name with a
    // comma.
    SourceUpdateResult result =
        updateContactsSource(path, "Ann Lee", Contact{"Ann Lee-Smith, MD", "031", "", "0171"});
    EXPECT_EQ(result.outcome, SourceUpdateOutcome::Updated);
    EXPECT_FALSE(result.error);
    // Only FN and the TEL lines differ: the comma is escaped, the grouped TEL keeps its parameters
    // with the new value, the HOME line is gone, and the new CELL line goes last before END. N,
    // PHOTO, NOTE and both Bob cards are as before.
    std::string after =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee-Smith\\, MD\r\nN:Lee;Ann;;;\r\n"
        "item1.TEL;TYPE=\"work,voice\";PREF=1:031\r\nPHOTO;ENCODING=b:AAAA\r\n BBBB\r\n"
        "NOTE:keep me\\, exactly\r\nTEL;TYPE=CELL:0171\r\nEND:VCARD\r\n";
    EXPECT_EQ(readText(path), other + after + other);
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The file keeps its 0640 mode after the rewrite.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Read back, the card gives what the phone book holds.
    std::vector<ContactRow> rows;
    store.syncFromContacts(path, rows);
    // The escaped comma reads back as a plain comma.
    EXPECT_EQ(rows[0].contact, (Contact{"Ann Lee-Smith, MD", "031", "", "0171"}));

    // Writing the same values again is Unchanged, an unknown name is NotFound, and an empty path
    // is NoSource.
    EXPECT_EQ(updateContactsSource(path, "Ann Lee-Smith, MD",
                                   Contact{"Ann Lee-Smith, MD", "031", "", "0171"})
                  .outcome,
              SourceUpdateOutcome::Unchanged);
    EXPECT_EQ(updateContactsSource(path, "Nobody", Contact{"X", "", "", "1"}).outcome,
              SourceUpdateOutcome::NotFound);
    EXPECT_EQ(updateContactsSource("", "Bob", Contact{"X", "", "", "1"}).outcome,
              SourceUpdateOutcome::NoSource);
}

TEST_F(SourceUpdateTest, EachVersionKeepsItsOwnForm) {
    struct Case {
        const char* why;
        std::string before;
        Contact edited;
        std::string after;
    };
    // In the first case the soft line break =\n joins the two halves of the encoded name, and the
    // rewritten FN drops ENCODING but keeps CHARSET. In the second case, emptying the home number
    // removes its line while the cell number stays a tel: URI.
    const Case cases[] = {
        {"2.1 quoted-printable name, LF only, a new number in 2.1 form",
         "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=B6rg "
         "M=\n=C3=BCller\n"
         "TEL;CELL:1\nEND:VCARD\n",
         {"J\xC3\xB6rg Meier", "5", "", "1"},
         "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=UTF-8:J\xC3\xB6rg Meier\nTEL;CELL:1\nTEL;WORK:5\n"
         "END:VCARD\n"},
        {"4.0 tel URI stays a URI, an emptied number loses its line",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Di\r\nTEL;VALUE=uri;TYPE=cell:tel:+1-555\r\n"
         "TEL;TYPE=home:9\r\nEND:VCARD\r\n",
         {"Di", "", "", "+1-556"},
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Di\r\nTEL;VALUE=uri;TYPE=cell:tel:+1-556\r\nEND:"
         "VCARD\r\n"},
        {"a name from N gets an FN line; a long one is folded",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nEND:VCARD\r\n",
         {std::string(80, 'j'), "", "", ""},
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nFN:" + std::string(72, 'j') + "\r\n " +
             std::string(8, 'j') + "\r\nEND:VCARD\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string path = source("one.vcf", c.before);
        // Picks the name each card now shows: FN in the 4.0 case, given plus family name from N in
        // the third, the decoded quoted-printable name in the first.
        std::string oldName = c.before.find("Di") != std::string::npos ? "Di"
                              : c.before.find("Doe") != std::string::npos
                                  ? "Jane Doe"
                                  : "J\xC3\xB6rg M\xC3\xBCller";
        EXPECT_EQ(updateContactsSource(path, oldName, c.edited).outcome,
                  SourceUpdateOutcome::Updated);
        // In the third case, FN: plus 72 characters makes a 75-character line, the usual vCard
        // line limit. The other eight characters follow on a line starting with a space.
        EXPECT_EQ(readText(path), c.after);
    }
}

TEST_F(SourceUpdateTest, AReadOnlyOrVanishedSourceIsReportedAndLeftAlone) {
    std::string text = card("Ann", "1", "", "2");
    std::string path = source("ro.vcf", text);
    ::chmod(path.c_str(), 0444);
    // The file is mode 0444, so the write-back fails and the text stays as it was.
    SourceUpdateResult result = updateContactsSource(path, "Ann", Contact{"Ann", "1", "", "3"});
    EXPECT_EQ(result.outcome, SourceUpdateOutcome::Failed);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error,
              (UserMessage{"Contacts Error",
                           "Unable to write the contact back to the contacts source."}));
    EXPECT_EQ(readText(path), text);
    SourceUpdateResult gone =
        updateContactsSource(sources.prefix() + "gone.vcf", "Ann", Contact{"Ann", "1", "", "3"});
    // A missing file fails at reading, with a different message.
    EXPECT_EQ(gone.outcome, SourceUpdateOutcome::Failed);
    ASSERT_TRUE(gone.error);
    EXPECT_EQ(gone.error->text, "Unable to read the contacts source.");
}

// A UTF-16 export (with its byte-order mark) is written back in UTF-16, and so is read again.
TEST_F(SourceUpdateTest, AUtf16SourceStaysUtf16) {
    // Encodes as little-endian UTF-16 with its byte-order mark, low byte first for each unit; the
    // texts here need one unit per character.
    auto utf16 = [](const std::u16string& text) {
        std::string out = "\xFF\xFE";
        for (char16_t u : text) {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        }
        return out;
    };
    std::string path =
        source("export.vcf", utf16(u"BEGIN:VCARD\r\nVERSION:2.1\r\nN:M\u00FCller;J\u00F6rg\r\n"
                                   u"TEL;CELL:0171\r\nEND:VCARD\r\n"));
    std::vector<ContactRow> rows;
    ASSERT_EQ(store.syncFromContacts(path, rows).summary, (ImportSummary{1, 0, 0}));
    // Read from UTF-16 and an N line, the name comes out as UTF-8, given name then family name.
    EXPECT_EQ(rows[0].contact, (Contact{"J\xC3\xB6rg M\xC3\xBCller", "", "", "0171"}));
    EXPECT_EQ(updateContactsSource(path, "J\xC3\xB6rg M\xC3\xBCller",
                                   Contact{"J\xC3\xB6rg M\xC3\xBCller", "", "", "0172"})
                  .outcome,
              SourceUpdateOutcome::Updated);
    // Only the mobile changes, and the file is again UTF-16 with the mark; the N line stays as it
    // was.
    EXPECT_EQ(readText(path), utf16(u"BEGIN:VCARD\r\nVERSION:2.1\r\nN:M\u00FCller;J\u00F6rg\r\n"
                                    u"TEL;CELL:0172\r\nEND:VCARD\r\n"));
}

// A source with a second hard link, or of another group, is rewritten where it lies: every
// name of it shows the edit, and it keeps its group.
TEST_F(SourceUpdateTest, HardLinksAndTheGroupAreKept) {
    std::string path = source("linked.vcf", card("Ann", "1", "", "2"));
    std::string other = sources.prefix() + "other-name.vcf";
    // A second name for the same inode.
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    struct stat before {};
    ::stat(path.c_str(), &before);
    EXPECT_EQ(updateContactsSource(path, "Ann", Contact{"Ann", "1", "", "3"}).outcome,
              SourceUpdateOutcome::Updated);
    struct stat after {};
    ::stat(path.c_str(), &after);
    // Same inode and still two links: the file was rewritten in place, not replaced by a new file.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(readText(other), card("Ann", "1", "", "3"));
    ASSERT_EQ(::unlink(other.c_str()), 0);

    // As root, a group of someone else's; as a user, the user's own.
    gid_t group = test::testsRunAsRoot() ? test::kPhoneGroupAsRoot : ::getegid();
    // Changes only the group; a uid of -1 leaves the owner as it is.
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), group), 0);
    ::chmod(path.c_str(), 0664);
    EXPECT_EQ(updateContactsSource(path, "Ann", Contact{"Ann", "1", "", "4"}).outcome,
              SourceUpdateOutcome::Updated);
    ::stat(path.c_str(), &after);
    EXPECT_EQ(after.st_gid, group);
    EXPECT_EQ(after.st_mode & 0777, 0664u);
    EXPECT_EQ(readText(path), card("Ann", "1", "", "4"));
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(sources.path())) ++entries;
    // Only the source remains once the other link is gone, so the update left no work file in the
    // folder.
    EXPECT_EQ(entries, 1) << "no work file left behind";
}

// A phone killed while writing a card back leaves its hidden files beside the source; the next
// start finishes a copy that was marked ready and removes the rest, and the work files of the
// record directory, touching nothing else.
TEST_F(SourceUpdateTest, WhatAnInterruptedWriteLeftIsClearedAtTheNextStart) {
    // The source is cut to its first 30 characters, as a write stopped midway would leave it.
    std::string path = source("book.vcf", card("Ann", "1", "", "2").substr(0, 30));  // half done
    // Cleanup finds the source's folder through this remembered choice.
    ASSERT_TRUE(rememberContactsSource(files, path));
    // A copy marked ready: cleanup completes the write by putting its contents in place of the
    // source.
    source(".book.vcf.talvo-ready", card("Ann", "1", "", "3"));
    // An unfinished work file, which cleanup removes.
    source(".book.vcf.talvo-Ab12Cd", std::string(1000, 'x'));
    // This file and the next look like work files but belong to the user and are kept.
    source("book.vcf.backup", "the user's");
    source(".other.talvo-notes", "the user's");
    // In the record directory the first two files are expected gone and the last two kept.
    writeText(files.pathOf("SMSLOG_TALVO PHONE.x1Y2z3"), "stale");
    writeText(files.pathOf("PHONE2_TALVO PHONE"), "stale");
    writeText(files.pathOf("SMSLOG_TALVO PHONE"), "kept");
    writeText(files.pathOf("notes.txt.a1b2c3"), "kept");

    cleanUpAfterInterruptedRun(files);

    // The source now holds the ready copy's card.
    EXPECT_EQ(readText(path), card("Ann", "1", "", "3"));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(sources.path()))
        left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{".other.talvo-notes", "book.vcf", "book.vcf.backup"}));
    left.clear();
    for (const auto& entry : std::filesystem::directory_iterator(home.path()))
        left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    // The file holding the remembered source choice stays too.
    EXPECT_EQ(left, (std::vector<std::string>{"CONTACTS_SOURCE_TALVO PHONE", "SMSLOG_TALVO PHONE",
                                              "notes.txt.a1b2c3"}));
}

TEST_F(SourceUpdateTest, AFolderSourceUpdatesTheFileHoldingTheCard) {
    std::string a = source("a.vcf", card("Ann", "1", "", "2"));
    std::string b = source("b.vcf", card("Bob", "3", "", "4") + card("Cy", "", "", "5"));
    // The folder is searched for the file holding Cy, and only that card in b.vcf changes.
    EXPECT_EQ(updateContactsSource(sources.path(), "Cy", Contact{"Cy", "", "6", "5"}).outcome,
              SourceUpdateOutcome::Updated);
    EXPECT_EQ(readText(a), card("Ann", "1", "", "2"));
    // The new HOME line is added after the existing CELL line, and Bob's card is untouched.
    EXPECT_EQ(readText(b), card("Bob", "3", "", "4") +
                               "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cy\r\nTEL;TYPE=CELL:5\r\n"
                               "TEL;TYPE=HOME:6\r\nEND:VCARD\r\n");
    // Lists the folder's card files; two means no work file remained.
    auto left = contactsSourceFiles(sources.path());
    ASSERT_TRUE(left);
    EXPECT_EQ(left->size(), 2u);  // no work file left behind
}

}  // namespace
}  // namespace talvo
