// The recently dialed numbers: the saved file, the ring of slots and the dial box's list.
#include "engine/dialed_numbers.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace talvo {
namespace {

class DialedNumbersTest : public ::testing::Test {
  protected:
    // Members start in declaration order: the temp dir first, then the files under its prefix,
    // then the list that uses those files.
    test::TempDir dir;
    RecordFiles files{dir.prefix()};
    DialedNumbers numbers{files};

    void save(const std::string& text) {
        files.replaceWhole(kDialedNumberFile, text.data(), text.size());
    }
    std::string content() {
        auto bytes = files.readWhole(kDialedNumberFile);
        // "<missing>" tells an absent file apart from an empty one.
        return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
    }
};

// Words split on any whitespace. A 60-digit word is cut to 49, and only the first 50 of 60 words
// are read, the last of them being "49".
TEST(DialedNumbersParseTest, WordsUpToFiftyEachCutToFortyNine) {
    EXPECT_EQ(parseDialedNumbers("100\r\n200\r\n"), (std::vector<std::string>{"100", "200"}));
    EXPECT_EQ(parseDialedNumbers("  7 \t8\n\n9"), (std::vector<std::string>{"7", "8", "9"}));
    EXPECT_TRUE(parseDialedNumbers("").empty());
    EXPECT_TRUE(parseDialedNumbers(" \r\n ").empty());
    EXPECT_EQ(parseDialedNumbers(std::string(60, '5')).front(), std::string(49, '5'));
    std::string many;
    for (int i = 0; i < 60; ++i) many += std::to_string(i) + "\r\n";
    auto words = parseDialedNumbers(many);
    ASSERT_EQ(words.size(), 50u);
    EXPECT_EQ(words.back(), "49");
}

// Formatting writes slots in order and stops at the first empty or non-digit one. "+222" stops it
// after "111", so "333" in slot 2 is dropped.
TEST(DialedNumbersFormatTest, StopsAtTheFirstEmptyOrNonDigitSlot) {
    std::array<std::string, DialedNumbers::kSlots> slots;
    slots[0] = "111";
    slots[1] = "222";
    EXPECT_EQ(formatDialedNumbers(slots), "111\r\n222\r\n");
    slots[1] = "+222";
    slots[2] = "333";
    EXPECT_EQ(formatDialedNumbers(slots), "111\r\n");
    slots[0] = "";
    EXPECT_EQ(formatDialedNumbers(slots), "");
}

TEST_F(DialedNumbersTest, MissingFileLeavesTheListEmpty) {
    numbers.load();
    EXPECT_TRUE(numbers.listed().empty());
    // With nothing loaded, the next number goes to slot 0.
    EXPECT_EQ(numbers.ringIndex(), 0u);
}

TEST_F(DialedNumbersTest, LoadingListsTheSavedNumbersAndContinuesAfterThem) {
    save("100\r\n200\r\n300");  // the last number has no line break and is kept
    numbers.load();
    EXPECT_EQ(numbers.listed(), (std::vector<std::string>{"100", "200", "300"}));
    // Three loaded numbers fill slots 0 to 2, so the next one goes to slot 3.
    EXPECT_EQ(numbers.ringIndex(), 3u);
    EXPECT_TRUE(numbers.record("400"));
    // Every slot is saved again, each line ending in CRLF.
    EXPECT_EQ(content(), "100\r\n200\r\n300\r\n400\r\n");
}

TEST_F(DialedNumbersTest, ANumberAlreadyListedIsNeitherAddedNorSaved) {
    numbers.load();
    EXPECT_TRUE(numbers.record("1002"));
    // The file is removed so that any save by the second record would show up.
    ASSERT_TRUE(files.remove(kDialedNumberFile));
    EXPECT_FALSE(numbers.record("1002"));
    EXPECT_EQ(numbers.listed().size(), 1u);
    EXPECT_EQ(numbers.ringIndex(), 1u);
    EXPECT_EQ(content(), "<missing>");
}

TEST_F(DialedNumbersTest, AfterFiftyNewNumbersTheRingWrapsWhileTheListGrows) {
    numbers.load();
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(numbers.record(std::to_string(1000 + i)));
    // The ring has 50 slots: 50 records fill them and the index wraps to 0.
    EXPECT_EQ(numbers.ringIndex(), 0u);
    ASSERT_TRUE(numbers.record("2000"));
    EXPECT_EQ(numbers.ringIndex(), 1u);
    // The 51st number overwrites slot 0, the oldest.
    EXPECT_EQ(numbers.slot(0), "2000");
    EXPECT_EQ(numbers.listed().size(), 51u);
    // The file follows slot order, so 1000 is gone and 2000 comes first, while the in-memory list
    // still holds all 51.
    EXPECT_TRUE(content().starts_with("2000\r\n1001\r\n"));

    DialedNumbers reloaded(files);
    reloaded.load();
    // Reloading reads the 50 saved numbers, and an index of 50 wraps to 0.
    EXPECT_EQ(reloaded.listed().size(), 50u);
    EXPECT_EQ(reloaded.ringIndex(), 0u);
}

TEST_F(DialedNumbersTest, LongNumbersTakeFortyNineCharactersInTheirSlot) {
    numbers.load();
    std::string longNumber(60, '7');
    EXPECT_TRUE(numbers.record(longNumber));
    // The slot and the file keep 49 characters, while the list keeps the number whole.
    EXPECT_EQ(numbers.slot(0), std::string(49, '7'));
    EXPECT_EQ(numbers.listed().back(), longNumber);
    EXPECT_EQ(content(), std::string(49, '7') + "\r\n");
}

}  // namespace
}  // namespace talvo
