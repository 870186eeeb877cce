/*
 * Covers RecordFiles, which reads and writes the phone's record files under a directory prefix.
 * Each appended record gets a CR LF after it, so counts and offsets go by a stride of record
 * length plus 2, and appends and serial counting skip a trailing fragment. Whole-file replacement
 * leaves no temporary behind, and every file created is mode 0600. A file that exists but cannot
 * be read is reported through read, readProblem and writeProblem, and each writing call refuses to
 * touch it.
 */
#include "records/record_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/other_user.h"
#include "tests/support/temp_dir.h"

namespace talvo {
namespace {

class RecordFilesTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    RecordFiles files{dir.prefix()};

    std::string content(const std::string& name) {
        // Returns "<missing>" when the file cannot be read, so a missing file differs from an
        // empty one.
        auto bytes = files.readWhole(name);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
    }
};

TEST_F(RecordFilesTest, MissingFilesReadAsEmpty) {
    EXPECT_FALSE(files.readWhole("CALLLOG_DIALED1_TALVO PHONE"));
    // With no file there are no whole records, so the next serial starts at 1.
    EXPECT_EQ(files.nextSerial("PHONEBOOK1_TALVO PHONE"), 1);
    char buffer[8];
    EXPECT_EQ(files.readSettings("ACCOUNT_INFO_TALVO PHONE", buffer, sizeof buffer), 0u);
}

TEST_F(RecordFilesTest, AppendAddsSeparatorAndCreatesOwnerOnlyFile) {
    ASSERT_TRUE(files.appendRecord("LOG", "abc", 3));
    ASSERT_TRUE(files.appendRecord("LOG", "def", 3));
    // Each record is followed by CR LF, the last one included.
    EXPECT_EQ(content("LOG"), "abc\r\ndef\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(files.pathOf("LOG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RecordFilesTest, WriteAtKeepsSeparatorsAndNeverTruncates) {
    ASSERT_TRUE(files.appendRecord("LOG", "aaaa", 4));
    ASSERT_TRUE(files.appendRecord("LOG", "bbbb", 4));
    // Offset 6 is the start of the second record (4 bytes plus CR LF); only the two bytes written
    // change, and the rest of that record and its separator stay.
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
    // Counts directory entries; only BLOB should remain, with no temporary beside it.
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(RecordFilesTest, ReplaceWholeInMissingDirectoryFails) {
    RecordFiles nowhere(dir.prefix() + "absent/");
    EXPECT_FALSE(nowhere.replaceWhole("BLOB", "x", 1));
    EXPECT_FALSE(nowhere.appendRecord("LOG", "x", 1));
}

TEST_F(RecordFilesTest, PrependCappedKeepsNewestFirstWithinCap) {
    // With one-byte records and a cap of 3, each new record goes in front and the oldest falls
    // off, so a to e leave "edc".
    for (char c = 'a'; c <= 'e'; ++c) ASSERT_TRUE(files.prependCapped("SMS", &c, 1, 3));
    EXPECT_EQ(content("SMS"), "edc");
    // A torn tail never pushes the file past its cap.
    ASSERT_TRUE(files.replaceWhole("TOP", "aabbc", 5));
    // "aabbc" holds two whole two-byte records and a one-byte tail; the tail is dropped and "zz"
    // goes in front, giving three whole records.
    ASSERT_TRUE(files.prependCapped("TOP", "zz", 2, 3));
    EXPECT_EQ(content("TOP"), "zzaabb");
}

TEST_F(RecordFilesTest, NextSerialCountsStridesOf302) {
    std::string record(300, 'x');
    for (int i = 0; i < 150; ++i) ASSERT_TRUE(files.appendRecord("PB", record.data(), 300));
    // 150 strides of 302 bytes make 150 records, so the next serial is 151.
    EXPECT_EQ(files.nextSerial("PB"), 151);
    ASSERT_TRUE(files.appendRecord("PB", "frag", 4));  // a fragment does not count
    EXPECT_EQ(files.nextSerial("PB"), 151);
}

TEST_F(RecordFilesTest, ReadSettingsStopsAtCallerCapacity) {
    ASSERT_TRUE(files.replaceWhole("SET", "0123456789", 10));
    char buffer[4] = {};
    // Only the 4 bytes the buffer holds are copied, and that count is returned.
    EXPECT_EQ(files.readSettings("SET", buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
}

// A record file left by another user (an earlier run as root) is there but cannot be read: it
// is reported, and no write of the phone's replaces it or loses its records.
TEST_F(RecordFilesTest, AFileThatCannotBeReadIsReportedAndNeverReplaced) {
    ASSERT_TRUE(files.replaceWhole("SMSLOG", "five records", 12));
    ASSERT_TRUE(files.appendRecord("PB", "abc", 3));
    test::giveToPhoneUser(dir.path());
    test::makeForeign(files.pathOf("SMSLOG"));
    test::makeForeign(files.pathOf("PB"));
    {
        // Inside this scope the test runs as the phone user, who cannot read the two foreign
        // files.
        test::AsPhoneUser phoneUser;
        RecordRead read = files.read("SMSLOG");
        EXPECT_EQ(read.state, RecordRead::State::Unreadable);
        EXPECT_EQ(read.error, EACCES);
        EXPECT_FALSE(files.readWhole("SMSLOG"));
        const std::string problem =
            "Unable to read " + files.pathOf("SMSLOG") + ": " + std::strerror(EACCES);
        EXPECT_EQ(files.readProblem("SMSLOG"), problem);
        // writeProblem gives the same read message, since the refusal to write comes from the file
        // being unreadable.
        EXPECT_EQ(files.writeProblem("SMSLOG"), problem);
        EXPECT_EQ(files.read("NONE").state, RecordRead::State::Missing);
        EXPECT_FALSE(files.readProblem("NONE"));

        // Each write below must fail before changing anything, and rebuildThrough must not leave
        // its WORK file behind.
        EXPECT_FALSE(files.prependCapped("SMSLOG", "x", 1, 25));
        EXPECT_FALSE(files.replaceWhole("SMSLOG", "x", 1));
        EXPECT_EQ(errno, EACCES);
        EXPECT_FALSE(files.rebuildThrough("WORK", "PB", "x", 1));
        EXPECT_FALSE(files.appendRecord("PB", "def", 3));
        EXPECT_FALSE(files.exists("WORK"));
    }
    // Back as the owner, both files still hold exactly what they held before.
    EXPECT_EQ(content("SMSLOG"), "five records");
    EXPECT_EQ(content("PB"), "abc\r\n");
}

// An append starts at a whole stride of record and CR LF, whatever an earlier write cut short
// left; and a write cut short now (the file size limit stands in for a full disk) is undone.
TEST_F(RecordFilesTest, AppendStartsAtAWholeRecordAndUndoesAWriteCutShort) {
    struct Case {
        const char* before;
        const char* after;
    };
    // The stride here is 3 + 2 = 5: "de" is shorter than a record and is dropped, "def" is a whole
    // record lacking its line end and is completed, and a lone CR is completed to CR LF.
    const Case cases[] = {
        {"abc\r\nde", "abc\r\nxyz\r\n"},
        {"abc\r\ndef", "abc\r\ndef\r\nxyz\r\n"},
        {"abc\r\ndef\r", "abc\r\ndef\r\nxyz\r\n"},
        {"", "xyz\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        ASSERT_TRUE(files.replaceWhole("LOG", c.before, std::strlen(c.before)));
        ASSERT_TRUE(files.appendRecord("LOG", "xyz", 3));
        EXPECT_EQ(content("LOG"), c.after);
    }

    std::string record(250, 'r');
    ASSERT_TRUE(files.replaceWhole("LOG", "", 0));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(files.appendRecord("LOG", record.data(), 250));
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit tight = old;
    // The four records already take 4 * 252 = 1008 bytes, so the fifth stops after 100 of its 252.
    tight.rlim_cur = 4 * 252 + 100;  // room for 100 bytes of the next record only
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    // With SIGXFSZ ignored, the write cut short fails with EFBIG instead of ending the process.
    bool appended = files.appendRecord("LOG", record.data(), 250);
    int error = errno;
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(appended);
    EXPECT_EQ(error, EFBIG);
    // The partial 100 bytes are removed, leaving the four earlier strides.
    EXPECT_EQ(content("LOG").size(), 4u * 252) << "no fragment left behind";
    // writeProblem puts the given error's text into its message.
    EXPECT_NE(files.writeProblem("LOG", error).find(std::strerror(EFBIG)), std::string::npos);
}

}  // namespace
}  // namespace talvo
