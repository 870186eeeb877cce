/*
 * Exercises CallLogStore end to end against real files in a temporary directory. It covers how the
 * end of a call becomes at most one record in the dialed, received or missed log, and how those
 * logs are listed, searched and pruned. It also covers damaged, foreign or concurrently changed
 * logs. The fixture gives the store a contact lookup and a clock whose two readings come from the
 * fixture's own fields, so each test sets tick and utc before the calls it drives. It then reads
 * the raw log bytes back through recordsIn. Records are also planted directly with appendRaw,
 * bypassing the store, to test reading on its own.
 */
#include "records/call_log_store.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/other_user.h"
#include "tests/support/temp_dir.h"

namespace talvo {
namespace {

constexpr std::time_t kConnectTime = 1349168707;  // 2012-10-02 09:05:07 UTC
constexpr char kConnectText[] = "9:5:7, 2012-10-2";
constexpr char kEndText[] = "9:6:12, 2012-10-2";

// End states passed to logCallEnd; other values such as 0, 1, 180 and 183 appear inline in the
// cases below.
constexpr int kCalling = 2;
constexpr int kConnected = 6;
constexpr int kIncoming = 8;

class CallLogStoreTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    // Declared after dir and before store, so member initialisation creates the directory, then
    // the file set under its prefix, then the store that uses both.
    RecordFiles files{dir.prefix()};
    // Millisecond tick read by the store's clock; talk time in the cases is the gap between tick
    // at connection and at end, so a gap of 65999 shows as 1:05.
    long tick = 0;
    std::time_t utc = kConnectTime;
    // std::less<> lets the lookup below find a string_view key without building a std::string.
    std::map<std::string, std::string, std::less<>> contacts{{"+8801711111111", "Alice"}};
    CallLogStore store{files,
                       [this](std::string_view number) {
                           auto it = contacts.find(number);
                           return it == contacts.end() ? std::string() : it->second;
                       },
                       CallLogClock{[this] { return tick; }, [this] { return utc; }}};

    // Returns an empty vector when the log file is absent, so tests can assert on logs that were
    // never written.
    std::vector<CallLogEntry> recordsIn(CallLogKind kind) {
        std::vector<CallLogEntry> entries;
        auto content = files.readWhole(callLogFileName(kind));
        if (!content) return entries;
        // Each stride holds one record plus its CR LF; any remainder means a partial record is in
        // the file.
        EXPECT_EQ(content->size() % kCallLogStride, 0u);
        // The bound uses the record size, so the loop stops before any tail shorter than a record.
        for (std::size_t p = 0; p + kCallLogRecordSize <= content->size(); p += kCallLogStride) {
            EXPECT_EQ((*content)[p + 250], '\r');
            EXPECT_EQ((*content)[p + 251], '\n');
            entries.push_back(decodeCallLogRecord(content->data() + p));
        }
        return entries;
    }

    // End state kCalling, outgoing, never connected: the cases below show this logs a Dialed
    // record of 0:00 stamped with utc at that moment.
    void dialledAndCancelled(const std::string& number) {
        store.logCallEnd(kCalling, false, number);
    }

    // Writes an encoded record straight to the log without the store's rules, so tests can plant
    // records the store itself would never log, such as *99 or sip-user.
    void appendRaw(CallLogKind kind, const CallLogEntry& entry) {
        CallLogRecord record = encodeCallLogRecord(entry);
        ASSERT_TRUE(files.appendRecord(callLogFileName(kind), &record, sizeof record));
    }
};

TEST_F(CallLogStoreTest, EachWayACallEndsWritesAtMostOneRecord) {
    // Each case drives one optional connection and then a call end; kind names the only log that
    // may gain a record, nullopt meaning none, and expected holds number, duration, time text and
    // name.
    struct Case {
        const char* why;
        const char* connectedNumber;  // null: the call never connected
        long talkMs;
        int endState;
        bool incoming;
        const char* endNumber;
        std::optional<CallLogKind> kind;
        CallLogEntry expected;
    };
    const Case cases[] = {
        {"missed call keeps any caller identity",
         nullptr,
         0,
         kIncoming,
         true,
         "anonymous",
         CallLogKind::Missed,
         {"anonymous", "", kEndText, ""}},
        {"missed call from a contact",
         nullptr,
         0,
         kIncoming,
         true,
         "+8801711111111",
         CallLogKind::Missed,
         {"+8801711111111", "", kEndText, "Alice"}},
        {"connected outgoing call of 65 s",
         "+8801711111111",
         65999,
         kConnected,
         false,
         "ignored",
         CallLogKind::Dialed,
         {"+8801711111111", "1:05 ", kConnectText, "Alice"}},
        {"connected incoming call",
         "0171",
         3000,
         kConnected,
         true,
         "ignored",
         CallLogKind::Received,
         {"0171", "0:03 ", kConnectText, ""}},
        {"75 minutes need more than two digits",
         "0171",
         4500000,
         kConnected,
         false,
         "",
         CallLogKind::Dialed,
         {"0171", "75:00 ", kConnectText, ""}},
        {"a clock running backwards counts as 0",
         "0171",
         -5000,
         kConnected,
         false,
         "",
         CallLogKind::Dialed,
         {"0171", "0:00 ", kConnectText, ""}},
        {"dialled and cancelled",
         nullptr,
         0,
         kCalling,
         false,
         "+8801711111111",
         CallLogKind::Dialed,
         {"+8801711111111", "0:00 ", kEndText, "Alice"}},
        {"cancelled while ringing",
         nullptr,
         0,
         180,
         false,
         "5551234",
         CallLogKind::Dialed,
         {"5551234", "0:00 ", kEndText, ""}},
        {"dialled number with a leading star",
         nullptr,
         0,
         kCalling,
         false,
         "*123",
         std::nullopt,
         {}},
        {"dialled number with a leading letter", nullptr, 0, 183, false, "a123", std::nullopt, {}},
        {"dialled empty number", nullptr, 0, kCalling, false, "", std::nullopt, {}},
        {"connected call with a non-numeric identity",
         "bob",
         1000,
         kConnected,
         true,
         "bob",
         std::nullopt,
         {}},
        {"incoming call never connected outside the missed state",
         nullptr,
         0,
         kConnected,
         true,
         "0171",
         std::nullopt,
         {}},
        {"engine idle", "0171", 1000, 1, false, "0171", std::nullopt, {}},
        {"engine not registered", nullptr, 0, 0, false, "0171", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // All three logs are removed first so every case starts from no records and the one-record
        // check is exact.
        for (auto kind : {CallLogKind::Dialed, CallLogKind::Received, CallLogKind::Missed})
            files.remove(callLogFileName(kind));
        // tick starts at 1000 so the talk time is exactly talkMs; the -5000 case puts the end tick
        // before the connect tick.
        tick = 1000;
        utc = kConnectTime;
        // The connection is stamped at kConnectTime, which is why connected cases expect
        // kConnectText while unconnected ones carry the end time.
        if (c.connectedNumber) store.logConnected(c.connectedNumber);
        tick += c.talkMs;
        // 65 s after connection, so records stamped at the end read kEndText (9:5:7 plus 65 s is
        // 9:6:12).
        utc = kConnectTime + 65;
        store.logCallEnd(c.endState, c.incoming, c.endNumber);

        for (auto kind : {CallLogKind::Dialed, CallLogKind::Received, CallLogKind::Missed}) {
            auto records = recordsIn(kind);
            // An optional compared with a kind is false when it is nullopt, so cases expecting
            // nothing check that all three logs stay empty.
            if (c.kind == kind) {
                ASSERT_EQ(records.size(), 1u) << callLogFileName(kind);
                EXPECT_EQ(records[0], c.expected);
            } else {
                EXPECT_TRUE(records.empty()) << callLogFileName(kind);
            }
        }
    }
}

TEST_F(CallLogStoreTest, EachCallStartsFromAnEmptyWorkingRecord) {
    store.logConnected("0171");
    store.logCallEnd(kConnected, false, "0171");
    // Moved only after the first call, so the second record's time can come only from the cancel
    // and not from the earlier connection.
    utc = kConnectTime + 65;
    dialledAndCancelled("0182");
    auto dialed = recordsIn(CallLogKind::Dialed);
    ASSERT_EQ(dialed.size(), 2u);
    // The second call carries no duration, time or name left over from the first, though nothing
    // reset the store between them.
    EXPECT_EQ(dialed[1], (CallLogEntry{"0182", "0:00 ", kEndText, ""}));
}

TEST_F(CallLogStoreTest, IdleEndDropsTheConnectionNoteToo) {
    store.logConnected("0171");
    // End state 1 writes no record; the cancelled dial that follows is the only record and still
    // shows 0:00.
    store.logCallEnd(1, false, "0171");
    dialledAndCancelled("0182");
    auto dialed = recordsIn(CallLogKind::Dialed);
    ASSERT_EQ(dialed.size(), 1u);
    EXPECT_EQ(dialed[0].duration, "0:00 ");
}

TEST(CallLogTexts, TimeAndTalkTimeFormats) {
    // Fields are not zero padded: hours, minutes, seconds, month and day use only as many digits
    // as they need.
    EXPECT_EQ(formatLogTime(kConnectTime), kConnectText);
    EXPECT_EQ(formatLogTime(946684800), "0:0:0, 2000-1-1");
    // 2147483648 is one past the largest 32-bit signed value; the expected text is the real time,
    // not a wrapped one.
    EXPECT_EQ(formatLogTime(2147483648), "3:14:8, 2038-1-19");
    const std::pair<long, const char*> talk[] = {
        {0, "0:00 "}, {9, "0:09 "}, {65, "1:05 "}, {4500, "75:00 "}, {-5, "0:00 "}};
    for (const auto& [seconds, text] : talk) EXPECT_EQ(formatTalkTime(seconds), text);
}

TEST(CallLogRecordImage, FieldsSitAtTheirOffsetsAndAreCutToFit) {
    // Number and name are longer than their fields, to test cutting.
    CallLogEntry entry{std::string(60, '1'), "1:05 ", kConnectText, std::string(120, 'n')};
    CallLogRecord record = encodeCallLogRecord(entry);
    const char* bytes = reinterpret_cast<const char*>(&record);
    // The number keeps 49 characters plus a NUL within its 50 bytes, so the fields at 50, 100 and
    // 150 stay in place.
    EXPECT_EQ(std::string(bytes), std::string(49, '1'));
    EXPECT_STREQ(bytes + 50, "1:05 ");
    EXPECT_STREQ(bytes + 100, kConnectText);
    // Likewise the name keeps 99 characters plus its NUL.
    EXPECT_EQ(std::string(bytes + 150), std::string(99, 'n'));

    // A record with no NUL anywhere: decoding reads each field only up to its full width, 50 bytes
    // for the number and 100 for the name.
    char foreign[kCallLogRecordSize];
    std::memset(foreign, '7', sizeof foreign);
    CallLogEntry read = decodeCallLogRecord(foreign);
    EXPECT_EQ(read.number, std::string(50, '7'));
    EXPECT_EQ(read.name, std::string(100, '7'));
}

TEST_F(CallLogStoreTest, ListsShowNewestFirstWithNamesInsteadOfNumbers) {
    appendRaw(CallLogKind::Dialed, {"0171", "0:10 ", "1:0:0, 2012-1-1", ""});
    appendRaw(CallLogKind::Dialed, {"*99", "0:00 ", "2:0:0, 2012-1-1", ""});
    appendRaw(CallLogKind::Dialed, {"+8801711111111", "1:05 ", "3:0:0, 2013-1-1", "Alice"});
    // Rows come newest first with serials from 1, a stored name replaces the number, and the *99
    // record is left out of the list.
    EXPECT_EQ(store.loadList(CallLogKind::Dialed),
              (std::vector<CallLogRow>{{1, "3:0:0, 2013-1-1", "Alice", "1:05 "},
                                       {2, "1:0:0, 2012-1-1", "0171", "0:10 "}}));

    appendRaw(CallLogKind::Missed, {"0182", "", "4:0:0, 2012-1-1", ""});
    appendRaw(CallLogKind::Missed, {"sip-user", "", "5:0:0, 2012-1-1", ""});
    // The non-numeric sip-user is left out of the missed list, and the absent received log lists
    // nothing.
    EXPECT_EQ(store.loadList(CallLogKind::Missed),
              (std::vector<CallLogRow>{{1, "4:0:0, 2012-1-1", "0182", ""}}));
    EXPECT_TRUE(store.loadList(CallLogKind::Received).empty());
}

TEST_F(CallLogStoreTest, MissedListNeverShowsADuration) {
    // Whatever the file holds in the duration field, missed rows show none.
    appendRaw(CallLogKind::Missed, {"0182", "junk", "4:0:0, 2012-1-1", ""});
    EXPECT_EQ(store.loadList(CallLogKind::Missed)[0].duration, "");
}

// What a write cut short (a full disk) leaves at the end of a log: 3 stray bytes behind 16
// calls, or a record without its CR LF. Every call still shows, with its own number, and can
// be deleted; the next call's record lands on a whole record.
TEST_F(CallLogStoreTest, AFragmentAtTheEndHidesAndShiftsNothing) {
    const std::string name = callLogFileName(CallLogKind::Dialed);
    for (int i = 0; i < 16; ++i)
        appendRaw(CallLogKind::Dialed, {"017000" + std::to_string(1000 + i), "0:10 ",
                                        std::to_string(i) + ":0:0, 2012-1-1", ""});
    // whole is kept to build the second damaged image later.
    Bytes whole = *files.readWhole(name);
    Bytes cut = whole;
    // Three stray bytes after 16 whole records, fewer than one record.
    cut.insert(cut.end(), {'0', '1', '7'});
    ASSERT_TRUE(files.replaceWhole(name, cut.data(), cut.size()));

    auto rows = store.loadList(CallLogKind::Dialed);
    ASSERT_EQ(rows.size(), 16u);
    // Newest first: the last whole record shows its own number, with the fragment neither listed
    // nor merged into it.
    EXPECT_EQ(rows[0], (CallLogRow{1, "15:0:0, 2012-1-1", "0170001015", "0:10 "}));
    EXPECT_EQ(rows[15].nameOrNumber, "0170001000");
    // deleteSelected returns how many records it removed.
    EXPECT_EQ(store.deleteSelected(CallLogKind::Dialed, {rows[0]}), 1u);
    ASSERT_EQ(store.loadList(CallLogKind::Dialed).size(), 15u);

    utc = kConnectTime + 65;
    dialledAndCancelled("0182");
    // After the delete and the new call, the file holds only whole records: 15 old ones and the
    // new one, with no stray bytes between.
    auto records = recordsIn(CallLogKind::Dialed);  // whole records, each with its CR LF
    ASSERT_EQ(records.size(), 16u);
    EXPECT_EQ(records.back().number, "0182");
    EXPECT_EQ(store.loadList(CallLogKind::Dialed)[0], (CallLogRow{1, kEndText, "0182", "0:00 "}));

    // A last record that lost its CR LF keeps its place and gets it back.
    Bytes noSeparator(whole.begin(), whole.end() - 2);
    // whole minus its last two bytes, so the final record lacks only its CR LF.
    ASSERT_TRUE(files.replaceWhole(name, noSeparator.data(), noSeparator.size()));
    EXPECT_EQ(store.loadList(CallLogKind::Dialed).size(), 16u);
    dialledAndCancelled("0183");
    records = recordsIn(CallLogKind::Dialed);
    // The 16 old records stay, the sixteenth unshifted at index 15, and the new record follows it
    // as the seventeenth.
    ASSERT_EQ(records.size(), 17u);
    EXPECT_EQ(records[15].number, "0170001015");
    EXPECT_EQ(records[16].number, "0183");
}

// A log left by another user: its list says why it is empty, and the call that cannot be
// written to it is reported instead of being lost without a word.
TEST_F(CallLogStoreTest, AnUnreadableLogIsReportedAndNeverWrittenOver) {
    // Written while still owned by the test user; below, the directory goes to the phone user and
    // the file to another user, so reading it as the phone user fails with EACCES.
    appendRaw(CallLogKind::Dialed, {"0171", "0:10 ", "1:0:0, 2012-1-1", ""});
    const std::string path = files.pathOf(callLogFileName(CallLogKind::Dialed));
    Bytes before = *files.readWhole(callLogFileName(CallLogKind::Dialed));
    test::giveToPhoneUser(dir.path());
    test::makeForeign(path);
    std::vector<std::string> reports;
    // Collects every problem the store reports through its callback.
    store.setProblemReport([&reports](const std::string& text) { reports.push_back(text); });
    {
        // Store calls run as the phone user only inside this scope.
        test::AsPhoneUser phoneUser;
        EXPECT_EQ(store.readProblem(CallLogKind::Dialed),
                  "Unable to read " + path + ": " + std::strerror(EACCES));
        // An absent missed log is no problem: readProblem gives an empty value.
        EXPECT_FALSE(store.readProblem(CallLogKind::Missed));
        EXPECT_TRUE(store.loadList(CallLogKind::Dialed).empty());
        // This record cannot be written, and it must show up in reports rather than vanish.
        dialledAndCancelled("0182");
        EXPECT_EQ(
            store.deleteSelected(CallLogKind::Dialed, {{1, "1:0:0, 2012-1-1", "0171", "0:10 "}}),
            0u);
    }
    // Across all the calls in the scope, exactly one report arrived, with the same text
    // readProblem gives.
    EXPECT_EQ(reports,
              (std::vector<std::string>{"Unable to read " + path + ": " + std::strerror(EACCES)}));
    // The foreign file's bytes are unchanged, so neither the failed append nor the delete touched
    // it.
    EXPECT_EQ(*files.readWhole(callLogFileName(CallLogKind::Dialed)), before);
}

TEST_F(CallLogStoreTest, SearchMatchesNumberTimeOrDurationExactly) {
    appendRaw(CallLogKind::Missed, {"0171", "", "1:0:0, 2012-1-1", "Alice"});
    appendRaw(CallLogKind::Missed, {"sip-user", "", "2:0:0, 2013-1-1", ""});
    appendRaw(CallLogKind::Missed, {"0182", "", "3:0:0, 2012-1-1", ""});
    struct Case {
        const char* text;
        std::vector<std::string> shown;
    };
    // Case-sensitive substring match on number, time and duration. The stored name is not
    // searched, though matching rows show it: Alice finds nothing while 017 finds the 0171 record
    // shown as Alice. Empty text lists every record newest first, sip-user included.
    const Case cases[] = {
        {"2012", {"0182", "Alice"}},
        {"", {"0182", "sip-user", "Alice"}},
        {"sip", {"sip-user"}},
        {"SIP", {}},
        {"Alice", {}},
        {"017", {"Alice"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> shown;
        int serial = 0;
        for (const auto& row : store.searchList(CallLogKind::Missed, c.text)) {
            // Serials restart at 1 in each result rather than keeping a record's place in the full
            // list.
            EXPECT_EQ(row.serial, ++serial);
            shown.push_back(row.nameOrNumber);
        }
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(CallLogStoreTest, SearchLooksAtDurations) {
    appendRaw(CallLogKind::Dialed, {"0171", "0:00 ", "1:0:0, 2012-1-1", ""});
    appendRaw(CallLogKind::Dialed, {"0172", "1:05 ", "2:0:0, 2012-1-1", ""});
    // 0:00 occurs only in the first record's duration; neither time text contains it.
    auto rows = store.searchList(CallLogKind::Dialed, "0:00");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].nameOrNumber, "0171");
    EXPECT_TRUE(store.searchList(CallLogKind::Received, "").empty());
}

TEST_F(CallLogStoreTest, DeletingSelectedRowsRemovesEveryRecordShownThatWay) {
    appendRaw(CallLogKind::Dialed, {"0171", "0:10 ", "1:0:0, 2012-1-1", ""});
    appendRaw(CallLogKind::Dialed, {"+8801711111111", "1:05 ", "2:0:0, 2012-1-1", "Alice"});
    appendRaw(CallLogKind::Dialed, {"0171", "0:10 ", "1:0:0, 2012-1-1", ""});
    appendRaw(CallLogKind::Dialed, {"0182", "0:20 ", "3:0:0, 2012-1-1", ""});
    // Newest first: 0182, the second 0171, Alice, then the first 0171.
    auto rows = store.loadList(CallLogKind::Dialed);
    ASSERT_EQ(rows.size(), 4u);

    // Row 3 shows the name; row 4 has a twin with identical texts.
    EXPECT_EQ(store.deleteSelected(CallLogKind::Dialed, {rows[2], rows[3]}), 3u);
    // Row 3 matched the Alice record by its shown name, and row 4's texts matched both 0171
    // records, so three records went.
    EXPECT_EQ(recordsIn(CallLogKind::Dialed),
              (std::vector<CallLogEntry>{{"0182", "0:20 ", "3:0:0, 2012-1-1", ""}}));
    EXPECT_EQ(store.loadList(CallLogKind::Dialed),
              (std::vector<CallLogRow>{{1, "3:0:0, 2012-1-1", "0182", "0:20 "}}));
}

TEST_F(CallLogStoreTest, DeletingNeedsNumberOrNameAndTimeAndDurationToAgree) {
    appendRaw(CallLogKind::Received, {"0171", "0:10 ", "1:0:0, 2012-1-1", "Bob"});
    auto before = files.readWhole(callLogFileName(CallLogKind::Received));
    // Each row differs from the record in one field only: duration, time, or the shown name.
    const CallLogRow misses[] = {
        {1, "1:0:0, 2012-1-1", "0171", "0:11 "},
        {1, "1:0:1, 2012-1-1", "Bob", "0:10 "},
        {1, "1:0:0, 2012-1-1", "Carol", "0:10 "},
    };
    for (const auto& row : misses)
        EXPECT_EQ(store.deleteSelected(CallLogKind::Received, {row}), 0u);
    // An empty selection removes nothing.
    EXPECT_EQ(store.deleteSelected(CallLogKind::Received, {}), 0u);
    // Comparing the optionals checks that the file still exists with identical bytes.
    EXPECT_EQ(files.readWhole(callLogFileName(CallLogKind::Received)), before);

    // The stored number matches even though the record also has the name Bob.
    EXPECT_EQ(
        store.deleteSelected(CallLogKind::Received, {{1, "1:0:0, 2012-1-1", "0171", "0:10 "}}), 1u);
    EXPECT_TRUE(recordsIn(CallLogKind::Received).empty());
}

TEST_F(CallLogStoreTest, DeletingAMissedRowComparesAnEmptyDuration) {
    appendRaw(CallLogKind::Missed, {"0171", "", "1:0:0, 2012-1-1", ""});
    appendRaw(CallLogKind::Missed, {"0182", "", "2:0:0, 2012-1-1", ""});
    auto rows = store.loadList(CallLogKind::Missed);
    // rows[0] is the newest record, 0182; its empty duration has to equal the stored empty
    // duration for it to match.
    EXPECT_EQ(store.deleteSelected(CallLogKind::Missed, {rows[0]}), 1u);
    EXPECT_EQ(store.loadList(CallLogKind::Missed),
              (std::vector<CallLogRow>{{1, "1:0:0, 2012-1-1", "0171", ""}}));
}

TEST_F(CallLogStoreTest, DeleteAllRemovesTheFile) {
    dialledAndCancelled("0171");
    // True when the file is removed; a second call with no file returns false.
    EXPECT_TRUE(store.deleteAll(CallLogKind::Dialed));
    EXPECT_FALSE(files.exists(callLogFileName(CallLogKind::Dialed)));
    EXPECT_TRUE(store.loadList(CallLogKind::Dialed).empty());
    EXPECT_FALSE(store.deleteAll(CallLogKind::Dialed));
}

TEST_F(CallLogStoreTest, RecordForRowFindsTheOldestRecordWithThatName) {
    appendRaw(CallLogKind::Received, {"0171", "0:10 ", "1:0:0, 2012-1-1", "Bob"});
    appendRaw(CallLogKind::Received, {"0999", "0:10 ", "2:0:0, 2012-1-1", "Bob"});
    // Matches the text a row shows, and the older of the two Bob records comes back.
    auto record = store.recordForRow(CallLogKind::Received, "Bob");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->number, "0171");
    // 0171 does not match because that record shows its name instead.
    EXPECT_FALSE(store.recordForRow(CallLogKind::Received, "0171"));
    EXPECT_FALSE(store.recordForRow(CallLogKind::Missed, "Bob"));
}

TEST_F(CallLogStoreTest, CallsEndingDuringDeletionsAreNotLost) {
    constexpr int kCount = 150;
    // All preloaded records share one time and duration and differ only in number.
    for (int i = 0; i < kCount; ++i)
        appendRaw(CallLogKind::Dialed, {"7" + std::to_string(i), "0:00 ", kConnectText, ""});

    // Deletes the preloaded records one by one while the main thread appends new ones to the same
    // log.
    std::thread deleter([this] {
        for (int i = 0; i < kCount; ++i)
            store.deleteSelected(CallLogKind::Dialed,
                                 {{1, kConnectText, "7" + std::to_string(i), "0:00 "}});
    });
    // utc is still kConnectTime, so these records carry kConnectText, as the expected list does.
    for (int i = 0; i < kCount; ++i) dialledAndCancelled("+1" + std::to_string(i));
    deleter.join();

    std::vector<CallLogEntry> expected;
    for (int i = 0; i < kCount; ++i)
        expected.push_back({"+1" + std::to_string(i), "0:00 ", kConnectText, ""});
    // Every new record survives in append order and every preloaded one is gone, so no append was
    // lost to a concurrent rewrite.
    EXPECT_EQ(recordsIn(CallLogKind::Dialed), expected);
}

}  // namespace
}  // namespace talvo
