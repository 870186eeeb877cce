/*
 * Checks how a caller's number is matched to a phone book contact, and how contact records are
 * laid out in and read back from the phone book file. contactHasNumber decides a match for one
 * entry. lookupContactName returns the name of the first matching entry, from either a vector or
 * the file. readPhoneBook turns the file into entries through decodePhoneBookRecord. Records are
 * encoded with encodePhoneBookRecord and appended through RecordFiles, which puts a CR LF after
 * each, so whole records sit every kPhoneBookStride bytes.
 */
#include "records/phone_book_lookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace talvo {
namespace {

// Builds an entry with the serial fixed at "1", since matching reads only the three number fields.
PhoneBookEntry contact(std::string name, std::string business, std::string home,
                       std::string mobile) {
    return PhoneBookEntry{"1", std::move(name), std::move(business), std::move(home),
                          std::move(mobile)};
}

TEST(ContactLookup, TolerantNumberMatch) {
    struct Case {
        const char* why;
        PhoneBookEntry entry;
        const char* number;
        bool matches;
    };
    // The cases bound the tolerance: business and home match when either text contains the other
    // and their lengths differ by at most 4, so "021-555" inside "99021-555123" fails at a
    // difference of 12 - 7 = 5; the mobile also matches when it contains the number, at any
    // length.
    const Case cases[] = {
        {"business contains the number, difference 1", contact("A", "021-5551", "", ""), "021-555",
         true},
        {"number contains business, difference 1", contact("A", "021-555", "", ""), "021-5551",
         true},
        {"number contains business, difference 5", contact("A", "021-555", "", ""), "99021-555123",
         false},
        {"home follows the business rule, difference 4", contact("A", "", "12345", ""), "123456789",
         true},
        {"home follows the business rule, difference 5", contact("A", "", "12345", ""),
         "1234567890", false},
        {"business contains a short number only within 5", contact("A", "0171234567", "", ""),
         "4567", false},
        {"country prefix on the mobile", contact("A", "", "", "+8801712345678"), "01712345678",
         true},
        {"mobile contains a short number at any length", contact("A", "", "", "+8801712345678"),
         "5678", true},
        {"number contains the mobile, difference 4", contact("A", "", "", "5678"), "12345678",
         true},
        {"number contains the mobile, difference 5", contact("A", "", "", "5678"), "123455678",
         false},
        {"letters compare without case", contact("A", "", "", "SIP-ab"), "sip-AB", true},
        {"empty fields never match", contact("A", "", "", ""), "123", false},
        {"an empty number never matches", contact("A", "1", "2", "3"), "", false},
        {"unrelated numbers", contact("A", "111", "222", "333"), "444", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(contactHasNumber(c.entry, c.number), c.matches);
    }
}

TEST(ContactLookup, FirstMatchingRecordInFileOrderGivesTheName) {
    std::vector<PhoneBookEntry> book = {
        contact("Nobody", "999", "", "777"),
        contact("First", "", "", "+8801712345678"),
        contact("Second", "01712345678", "", ""),
    };
    // Both "First" and "Second" hold the number, but "First" comes earlier in file order and wins;
    // "0000" matches nothing and gives an empty name.
    EXPECT_EQ(lookupContactName(book, "01712345678"), "First");
    EXPECT_EQ(lookupContactName(book, "0000"), "");
}

class PhoneBookFileTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    RecordFiles files{dir.prefix()};

    void append(const PhoneBookEntry& entry) {
        PhoneBookRecord record = encodePhoneBookRecord(entry);
        ASSERT_TRUE(files.appendRecord(kPhoneBookFile, &record, sizeof record));
    }
};

TEST_F(PhoneBookFileTest, MissingOrShortFileGivesNoName) {
    EXPECT_TRUE(readPhoneBook(files).empty());
    EXPECT_EQ(lookupContactName(files, "123"), "");
    // 299 bytes are one short of a 300-byte record image, so no record is read from them.
    std::string fragment(299, '1');
    ASSERT_TRUE(files.replaceWhole(kPhoneBookFile, fragment.data(), fragment.size()));
    EXPECT_TRUE(readPhoneBook(files).empty());
}

TEST_F(PhoneBookFileTest, ReadsWholeRecordsAtStride302AndIgnoresATrailingFragment) {
    append({"1", "Alice", "021-555", "", "01711111111"});
    append({"2", "Bob", "", "0222", "01822222222"});
    auto content = files.readWhole(kPhoneBookFile);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->size(), 2 * kPhoneBookStride);
    // Each stride is the 300-byte record followed by CR LF at offsets 300 and 301.
    EXPECT_EQ((*content)[300], '\r');
    EXPECT_EQ((*content)[301], '\n');
    // A 299-byte tail is too short to be a record and must be skipped by the reader.
    content->insert(content->end(), 299, 'x');
    ASSERT_TRUE(files.replaceWhole(kPhoneBookFile, content->data(), content->size()));

    auto book = readPhoneBook(files);
    ASSERT_EQ(book.size(), 2u);
    EXPECT_EQ(book[1], (PhoneBookEntry{"2", "Bob", "", "0222", "01822222222"}));
    EXPECT_EQ(lookupContactName(files, "01822222222"), "Bob");
    // Alice matches because "021-5551" contains her business number "021-555" with a length
    // difference of 1.
    EXPECT_EQ(lookupContactName(files, "021-5551"), "Alice");
}

TEST(PhoneBookRecordImage, FieldsSitAtTheirOffsetsAndAreCutToFit) {
    PhoneBookEntry entry{"12", std::string(150, 'n'), "b", "h", std::string(60, 'm')};
    PhoneBookRecord record = encodePhoneBookRecord(entry);
    const char* bytes = reinterpret_cast<const char*>(&record);
    // The serial starts at offset 0, the name at 50, business at 150, home at 200 and mobile at
    // 250; the 100-byte name and 50-byte mobile keep room for a terminating NUL, so 150 and 60
    // characters are cut to 99 and 49.
    EXPECT_STREQ(bytes + 0, "12");
    EXPECT_EQ(std::string(bytes + 50), std::string(99, 'n'));
    EXPECT_STREQ(bytes + 150, "b");
    EXPECT_STREQ(bytes + 200, "h");
    EXPECT_EQ(std::string(bytes + 250), std::string(49, 'm'));

    PhoneBookEntry back = decodePhoneBookRecord(&record);
    EXPECT_EQ(back.name.size(), 99u);
    EXPECT_EQ(back.mobile.size(), 49u);
}

TEST(PhoneBookRecordImage, AFieldWithoutNulIsReadOnlyToItsWidth) {
    char bytes[kPhoneBookRecordSize];
    std::memset(bytes, 'z', sizeof bytes);
    // With no NUL anywhere, each field is taken at its full width (50 bytes for serial and mobile,
    // 100 for the name) without running into the next field.
    PhoneBookEntry entry = decodePhoneBookRecord(bytes);
    EXPECT_EQ(entry.serial, std::string(50, 'z'));
    EXPECT_EQ(entry.name, std::string(100, 'z'));
    EXPECT_EQ(entry.mobile, std::string(50, 'z'));
}

}  // namespace
}  // namespace talvo
