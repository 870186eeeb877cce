// The SMS log: newest first, at most 25 records, long texts cut at a character boundary, and
// records without a number kept but not listed.
#include <gtest/gtest.h>

#include <string>

#include "records/sms_log_store.h"
#include "tests/support/temp_dir.h"

namespace talvo {
namespace {

TEST(SmsLogStoreTest, KeepsTheNewest25AndListsThemNewestFirst) {
    test::TempDir home;
    SmsLogStore log{RecordFiles(home.prefix())};
    for (int i = 1; i <= 26; ++i)
        ASSERT_TRUE(log.logSms({"1:2:3, 2026-12-13", std::to_string(i), "text", "Successfull"}));
    auto rows = log.listSms();
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows.front().entry.number, "26");
    EXPECT_EQ(rows.back().entry.number, "2");
    EXPECT_EQ(RecordFiles(home.prefix()).readWhole(kSmsLogFile)->size(), 25 * kSmsLogRecordSize);
}

TEST(SmsLogStoreTest, CutsLongTextsAtACharacterAndHidesRecordsWithoutANumber) {
    test::TempDir home;
    SmsLogStore log{RecordFiles(home.prefix())};
    std::string text(1022, 'a');
    text += "\xC3\xA9";  // a two-byte character across the field's last byte
    ASSERT_TRUE(log.logSms({"t", "0171", text, "Failed"}));
    ASSERT_TRUE(log.logSms({"t", "", "no number", "Successfull"}));
    auto rows = log.listSms();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].entry.text, std::string(1022, 'a'));
    EXPECT_TRUE(rows[0].failed);
}

TEST(SmsLogStoreTest, TimeIsUtcInTheLogsOwnForm) {
    EXPECT_EQ(serviceLogTime(0), "0:0:0, 1970-1-1");
    EXPECT_EQ(serviceLogTime(1797084000), "14:0:0, 2026-12-12");
}

}  // namespace
}  // namespace talvo
