#include "records/record_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace talvo {
namespace {

class RecordFilesTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    RecordFiles files{dir.prefix()};

    std::string content(const std::string& name) {
        auto bytes = files.readWhole(name);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
    }
};

TEST_F(RecordFilesTest, MissingFilesReadAsEmpty) {
    EXPECT_FALSE(files.readWhole("CALLLOG_DIALED1_TALVO PHONE"));
    EXPECT_EQ(files.nextSerial("PHONEBOOK1_TALVO PHONE"), 1);
    char buffer[8];
    EXPECT_EQ(files.readSettings("ACCOUNT_INFO_TALVO PHONE", buffer, sizeof buffer), 0u);
}

TEST_F(RecordFilesTest, AppendAddsSeparatorAndCreatesOwnerOnlyFile) {
    ASSERT_TRUE(files.appendRecord("LOG", "abc", 3));
    ASSERT_TRUE(files.appendRecord("LOG", "de", 2));
    EXPECT_EQ(content("LOG"), "abc\r\nde\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(files.pathOf("LOG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RecordFilesTest, WriteAtKeepsSeparatorsAndNeverTruncates) {
    ASSERT_TRUE(files.appendRecord("LOG", "aaaa", 4));
    ASSERT_TRUE(files.appendRecord("LOG", "bbbb", 4));
    ASSERT_TRUE(files.writeRecordAt("LOG", "XY", 2, 6));
    EXPECT_EQ(content("LOG"), "aaaa\r\nXYbb\r\n");
}

TEST_F(RecordFilesTest, ReplaceWholeIsAtomicAndOwnerOnly) {
    ASSERT_TRUE(files.replaceWhole("BLOB", "old content", 11));
    ASSERT_TRUE(files.replaceWhole("BLOB", "new", 3));
    EXPECT_EQ(content("BLOB"), "new");
    struct stat st {};
    ASSERT_EQ(::stat(files.pathOf("BLOB").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(RecordFilesTest, ReplaceWholeInMissingDirectoryFails) {
    RecordFiles nowhere(dir.prefix() + "absent/");
    EXPECT_FALSE(nowhere.replaceWhole("BLOB", "x", 1));
    EXPECT_FALSE(nowhere.appendRecord("LOG", "x", 1));
}

TEST_F(RecordFilesTest, PrependCappedKeepsNewestFirstWithinCap) {
    for (char c = 'a'; c <= 'e'; ++c) ASSERT_TRUE(files.prependCapped("SMS", &c, 1, 3));
    EXPECT_EQ(content("SMS"), "edc");
    // A torn tail never pushes the file past its cap.
    ASSERT_TRUE(files.replaceWhole("TOP", "aabbc", 5));
    ASSERT_TRUE(files.prependCapped("TOP", "zz", 2, 3));
    EXPECT_EQ(content("TOP"), "zzaabb");
}

TEST_F(RecordFilesTest, NextSerialCountsStridesOf302) {
    std::string record(300, 'x');
    for (int i = 0; i < 150; ++i) ASSERT_TRUE(files.appendRecord("PB", record.data(), 300));
    EXPECT_EQ(files.nextSerial("PB"), 151);
    ASSERT_TRUE(files.appendRecord("PB", "frag", 4));  // a fragment does not count
    EXPECT_EQ(files.nextSerial("PB"), 151);
}

TEST_F(RecordFilesTest, ReadSettingsStopsAtCallerCapacity) {
    ASSERT_TRUE(files.replaceWhole("SET", "0123456789", 10));
    char buffer[4] = {};
    EXPECT_EQ(files.readSettings("SET", buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
}

}  // namespace
}  // namespace talvo
