// The top-up log: newest first, at most 50 records, status texts by code, the running
// transactions a status query asks about, and status lists applied in place.
#include <gtest/gtest.h>

#include <string>

#include "records/topup_log_store.h"
#include "tests/support/temp_dir.h"

namespace talvo {
namespace {

// Builds a record whose time, detail and amount are fixed, so each test varies only the number,
// the status code and the transaction id.
TopUpLogEntry entry(std::string number, std::string status, std::string id) {
    return {"1:2:3, 2026-12-13", std::move(number), "detail",
            std::move(status),   std::move(id),     "10.00"};
}

TEST(TopUpLogStoreTest, KeepsTheNewest50AndListsThemNewestFirst) {
    test::TempDir home;
    TopUpLogStore log{RecordFiles(home.prefix())};
    // Fifty-one records go into a log that keeps 50: the first (number "1") is dropped, so the
    // list runs from "51" down to "2" and the file holds exactly 50 fixed-size records.
    for (int i = 1; i <= 51; ++i) ASSERT_TRUE(log.logTopUp(entry(std::to_string(i), "1", "")));
    auto rows = log.listTopUps();
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows.front().entry.number, "51");
    // Serials count from 1 at the newest visible row, not from a record's place in the file.
    EXPECT_EQ(rows.front().serial, 1);
    EXPECT_EQ(rows.back().entry.number, "2");
    EXPECT_EQ(rows.back().serial, 50);
    EXPECT_EQ(RecordFiles(home.prefix()).readWhole(kTopUpLogFile)->size(),
              50 * kTopUpLogRecordSize);
}

TEST(TopUpLogStoreTest, StatusTextsAndLooksByCodeAndRowsWithoutANumberHidden) {
    test::TempDir home;
    TopUpLogStore log{RecordFiles(home.prefix())};
    struct Case {
        const char* code;
        const char* text;
        TopUpStatusLook look;
    };
    // Each code maps to a text and a look; a code outside the table, here "7", gets an empty text
    // and no look but is still listed.
    const Case cases[] = {{"0", "Failed", TopUpStatusLook::Red},
                          {"1", "Successfull", TopUpStatusLook::Green},
                          {"2", "Ongoing", TopUpStatusLook::Blue},
                          {"3", "Pending", TopUpStatusLook::YellowBackground},
                          {"7", "", TopUpStatusLook::None}};
    // Logged oldest first, so the list shows them in the table's order after a hidden one.
    for (auto it = std::rbegin(cases); it != std::rend(cases); ++it)
        ASSERT_TRUE(log.logTopUp(entry("0171", it->code, "")));
    // The record without a number is written last, so it would be the first row if listed; the
    // serials and alternation checked below start at the next row, so hiding it shifts nothing.
    ASSERT_TRUE(log.logTopUp(entry("", "1", "")));
    auto rows = log.listTopUps();
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].code);
        EXPECT_EQ(rows[i].serial, static_cast<int>(i) + 1);
        EXPECT_EQ(rows[i].status, cases[i].text);
        EXPECT_EQ(rows[i].look, cases[i].look);
        // Every second visible row alternates, counted after hidden rows are dropped.
        EXPECT_EQ(rows[i].alternate, i % 2 == 1);
    }
}

TEST(TopUpLogStoreTest, FieldsAreCutToTheirWidths) {
    test::TempDir home;
    TopUpLogStore log{RecordFiles(home.prefix())};
    // Traced widths: the 80-digit number comes back as 49 digits, the 300-character detail as 99,
    // the 14-character status as "123456789" and the 30-character id as 9 characters.
    TopUpLogEntry e = entry(std::string(80, '9'), "12345678901234", std::string(30, 'T'));
    e.detail = std::string(300, 'd');
    ASSERT_TRUE(log.logTopUp(e));
    auto rows = log.listTopUps();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].entry.number, std::string(49, '9'));
    EXPECT_EQ(rows[0].entry.detail, std::string(99, 'd'));
    EXPECT_EQ(rows[0].entry.status, "123456789");
    EXPECT_EQ(rows[0].entry.transactionId, std::string(9, 'T'));
}

TEST(TopUpLogStoreTest, RunningTransactionsAreThoseWithStatusTwoAndAnId) {
    test::TempDir home;
    TopUpLogStore log{RecordFiles(home.prefix())};
    ASSERT_TRUE(log.logTopUp(entry("1", "2", "T1")));
    ASSERT_TRUE(log.logTopUp(entry("2", "2", "")));
    ASSERT_TRUE(log.logTopUp(entry("3", "1", "T3")));
    ASSERT_TRUE(log.logTopUp(entry("4", "2", "T4")));
    // Only records with status "2" and a non-empty id count, newest first: T4 and T1. The record
    // with status "2" but no id and T3 with status "1" are left out.
    EXPECT_EQ(log.runningTransactions(), (std::vector<std::string>{"T4", "T1"}));
}

TEST(TopUpLogStoreTest, StatusListUpdatesTwoRecordsInPlaceAndIgnoresUnknownIds) {
    test::TempDir home;
    RecordFiles files(home.prefix());
    TopUpLogStore log{files};
    ASSERT_TRUE(log.logTopUp(entry("0171", "2", "T1")));
    ASSERT_TRUE(log.logTopUp(entry("0172", "2", "T2")));
    ASSERT_TRUE(log.logTopUp(entry("0173", "2", "T3")));
    // Read in order: an id attribute selects its record and the status after it is written into
    // that record. A status before any id, or after an id with no record (T9), writes nothing, so
    // the count is 2.
    std::vector<TopUpStatusAttribute> list = {
        {0x0301, "1001"}, {0x0317, "0"},  // a status before any id selects nothing
        {0x0310, "T1"},   {0x0317, "1"}, {0x0310, "T9"}, {0x0317, "1"},  // T9: no record
        {0x0310, "T2"},   {0x0317, "0"},
    };
    EXPECT_EQ(log.applyTopUpStatuses(list), 2);
    auto rows = log.listTopUps();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].entry.number, "0173");
    EXPECT_EQ(rows[0].status, "Ongoing");
    EXPECT_EQ(rows[1].entry.number, "0172");
    EXPECT_EQ(rows[1].status, "Failed");
    EXPECT_EQ(rows[2].entry.number, "0171");
    EXPECT_EQ(rows[2].status, "Successfull");
    // The file is still three records long: statuses are rewritten in place, never appended.
    EXPECT_EQ(files.readWhole(kTopUpLogFile)->size(), 3 * kTopUpLogRecordSize);
    // T1 and T2 no longer hold status "2", so only T3 is still running.
    EXPECT_EQ(log.runningTransactions(), (std::vector<std::string>{"T3"}));
}

TEST(TopUpLogStoreTest, StatusListOnAMissingLogOrNamingNoRecordChangesNothing) {
    test::TempDir home;
    RecordFiles files(home.prefix());
    TopUpLogStore log{files};
    // On a log that does not exist the list applies nothing, returns 0 and does not create the
    // file.
    EXPECT_EQ(log.applyTopUpStatuses({{0x0310, "T1"}, {0x0317, "1"}}), 0);
    EXPECT_FALSE(files.exists(kTopUpLogFile));
    EXPECT_TRUE(log.listTopUps().empty());
    ASSERT_TRUE(log.logTopUp(entry("0171", "2", "T1")));
    // An id naming no record leaves the only record at status "2", shown as "Ongoing".
    EXPECT_EQ(log.applyTopUpStatuses({{0x0310, "T2"}, {0x0317, "1"}}), 0);
    EXPECT_EQ(log.listTopUps()[0].status, "Ongoing");
}

}  // namespace
}  // namespace talvo
