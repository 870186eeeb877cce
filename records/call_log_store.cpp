/*
 * Keeps the three call logs as fixed-size records, one file per list kind, and builds the shown
 * rows from them. A call's end goes through endRecord, which decides whether to write a record and
 * of which kind. The name is looked up, and the record is encoded and appended through
 * RecordFiles. A single-call phone keeps its connection note in current_, which logConnected fills
 * and logCallEnd empties. Listing decodes whole records in file order, filters them and reverses
 * them. Deletion zeroes the matching slots in a whole-file image, compacts it and writes it back.
 * The one mutex serialises these file operations.
 */
#include "records/call_log_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/process_clock.h"
#include "records/record_field.h"

namespace talvo {
namespace {

// Engine states that end a call without any record.
constexpr int kStateNone = 0;
constexpr int kStateIdle = 1;
constexpr int kStateIncoming = 8;  // offered to the user and never accepted: a missed call

// Equal to formatTalkTime(0), so an outgoing call that never connected reads like one of zero
// length.
constexpr char kNeverConnectedDuration[] = "0:00 ";

// Dialed and received lists hold telephone numbers only; a missed call keeps whatever
// identity the caller gave.
bool looksLikeNumber(std::string_view number) {
    // "+4930" and "030" pass; an empty string or an identity such as "anonymous" does not.
    return !number.empty() && (number[0] == '+' || (number[0] >= '0' && number[0] <= '9'));
}

bool showsDuration(CallLogKind kind) {
    return kind != CallLogKind::Missed;
}

CallLogRow rowFor(CallLogKind kind, const CallLogEntry& entry, int serial) {
    // The name wins over the number when there is one. The serial comes from the caller: listRows
    // numbers the newest row 1.
    return CallLogRow{serial, entry.time, entry.name.empty() ? entry.number : entry.name,
                      showsDuration(kind) ? entry.duration : std::string()};
}

bool showsAs(const CallLogEntry& entry, const CallLogRow& row) {
    // Maps a shown row back to its records: the shown text may be the number or the name, since
    // rowFor shows the name when present. Any record with the same time and duration and either
    // text matches.
    return (entry.number == row.nameOrNumber || entry.name == row.nameOrNumber) &&
           entry.time == row.time && entry.duration == row.duration;
}

// Compacts a log after deletion: a slot whose first byte is zero is a deleted record.
Bytes withoutClearedSlots(const Bytes& content) {
    Bytes kept;
    kept.reserve(content.size());
    // Steps by the 252-byte stride. The last slot may be shorter, such as a 250-byte record
    // without its CR LF, and is copied only as far as the content goes.
    for (std::size_t p = 0; p < content.size(); p += kCallLogStride) {
        std::size_t end = std::min(p + kCallLogStride, content.size());
        if (content[p] != 0) kept.insert(kept.end(), content.begin() + p, content.begin() + end);
    }
    return kept;
}

}  // namespace

CallLogRecord encodeCallLogRecord(const CallLogEntry& entry) {
    using record_field::setField;
    // Value-initialized, so the image starts all zero before setField writes each field.
    CallLogRecord record{};
    setField(record.number, entry.number);
    setField(record.duration, entry.duration);
    setField(record.time, entry.time);
    setField(record.name, entry.name);
    return record;
}

CallLogEntry decodeCallLogRecord(const void* bytes) {
    using record_field::fieldText;
    CallLogRecord record;
    // Copied into a local image first, so the source bytes need no particular alignment.
    std::memcpy(&record, bytes, sizeof record);
    return CallLogEntry{std::string(fieldText(record.number)),
                        std::string(fieldText(record.duration)),
                        std::string(fieldText(record.time)), std::string(fieldText(record.name))};
}

const char* callLogFileName(CallLogKind kind) {
    switch (kind) {
        case CallLogKind::Dialed:
            return "CALLLOG_DIALED1_TALVO PHONE";
        case CallLogKind::Received:
            return "CALLLOG_RECEIVED1_TALVO PHONE";
        case CallLogKind::Missed:
            // Missed falls through to the shared return, so even a value outside the enum yields a
            // file name.
            break;
    }
    return "CALLLOG_MISSED1_TALVO PHONE";
}

std::string formatLogTime(std::time_t utc) {
    std::tm t{};
    // gmtime_r fails for a time it cannot represent; the record's time is then empty.
    if (!gmtime_r(&utc, &t)) return {};
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
    std::snprintf(text, sizeof text, "%d:%d:%d, %d-%d-%d", t.tm_hour, t.tm_min, t.tm_sec,
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return text;
}

std::string formatTalkTime(long seconds) {
    seconds = std::max(seconds, 0L);
    char text[32];
    // 125 seconds gives "2:05 ". Minutes are not capped, so 3600 gives "60:00 ".
    std::snprintf(text, sizeof text, "%ld:%02ld ", seconds / 60, seconds % 60);
    return text;
}

CallLogClock CallLogClock::system() {
    return CallLogClock{[] { return processClockMs(); }, [] { return std::time(nullptr); }};
}

CallLogStore::CallLogStore(RecordFiles files, ContactNameLookup lookup, CallLogClock clock)
    : files_(std::move(files)), lookup_(std::move(lookup)), clock_(std::move(clock)) {}

CallLogStore::Connection CallLogStore::connectedNow(std::string_view remoteNumber) const {
    // The tick starts the talk time. The text time is the connection's wall time, so a connected
    // call's record shows when it connected, not when it ended.
    return Connection{true, clock_.tickMs(), std::string(remoteNumber),
                      formatLogTime(clock_.utcSeconds())};
}

void CallLogStore::logConnected(std::string_view remoteNumber) {
    // Built before locking, so the clock reads run outside the store's lock.
    Connection connection = connectedNow(remoteNumber);
    std::lock_guard lock(mutex_);
    current_ = std::move(connection);
}

void CallLogStore::logCallEnd(int callState, bool isIncoming, std::string_view number) {
    Connection call;
    {
        std::lock_guard lock(mutex_);
        // The note is emptied under the lock whether or not this call gets a record, so the next
        // call starts unconnected.
        call = std::exchange(current_, Connection{});
    }
    logCallEnd(call, callState, isIncoming, number);
}

void CallLogStore::logCallEnd(const Connection& call, int callState, bool isIncoming,
                              std::string_view number) {
    auto record = endRecord(call, callState, isIncoming, number);
    if (!record) return;
    // The lookup runs before the lock is taken, so a slow phone-book search does not hold up
    // listing or deletion.
    if (lookup_) record->entry.name = lookup_(record->entry.number);
    std::lock_guard lock(mutex_);
    // The bool is dropped here; a failed write reaches the user only through report_.
    append(record->kind, record->entry);
}

std::optional<CallLogStore::EndRecord> CallLogStore::endRecord(const Connection& call,
                                                               int callState, bool isIncoming,
                                                               std::string_view number) const {
    if (callState == kStateNone || callState == kStateIdle) return std::nullopt;
    // A missed call is recorded whatever the connection note says, with the caller's identity as
    // given (even a non-number) and the time of the end.
    if (callState == kStateIncoming) {
        CallLogEntry missed{std::string(number), "", formatLogTime(clock_.utcSeconds()), ""};
        return EndRecord{CallLogKind::Missed, std::move(missed)};
    }
    if (call.connected) {
        if (!looksLikeNumber(call.number)) return std::nullopt;
        // Truncated to whole seconds: 2999 ms gives 2. A tick that went backwards gives a negative
        // count, which formatTalkTime shows as "0:00 ".
        long seconds = (clock_.tickMs() - call.connectTick) / 1000;
        CallLogEntry talked{call.number, formatTalkTime(seconds), call.time, ""};
        return EndRecord{isIncoming ? CallLogKind::Received : CallLogKind::Dialed,
                         std::move(talked)};
    }
    // An incoming call that ends unanswered arrives here only in the missed state.
    if (isIncoming || !looksLikeNumber(number)) return std::nullopt;
    // An outgoing call that never connected is still listed as dialed, stamped with the time it
    // ended.
    CallLogEntry cancelled{std::string(number), kNeverConnectedDuration,
                           formatLogTime(clock_.utcSeconds()), ""};
    return EndRecord{CallLogKind::Dialed, std::move(cancelled)};
}

bool CallLogStore::append(CallLogKind kind, const CallLogEntry& entry) {
    CallLogRecord record = encodeCallLogRecord(entry);
    if (files_.appendRecord(callLogFileName(kind), &record, sizeof record)) return true;
    // errno is taken straight after the failed append, before another call can change it.
    if (report_) report_(files_.writeProblem(callLogFileName(kind), errno));
    return false;
}

void CallLogStore::setProblemReport(ProblemReport report) {
    std::lock_guard lock(mutex_);
    report_ = std::move(report);
}

std::optional<std::string> CallLogStore::readProblem(CallLogKind kind) const {
    return files_.readProblem(callLogFileName(kind));
}

std::vector<CallLogRow> CallLogStore::listRows(
    CallLogKind kind, const std::function<bool(const CallLogEntry&)>& show) const {
    std::vector<CallLogEntry> shown;
    {
        std::lock_guard lock(mutex_);
        // Whole records from the start, so a fragment a cut-short write left at the end hides
        // nothing and shifts nothing; then newest first.
        files_.forEachRecord(callLogFileName(kind), kCallLogRecordSize, kCallLogStride,
                             [&](const std::uint8_t* at) {
                                 CallLogEntry entry = decodeCallLogRecord(at);
                                 if (show(entry)) shown.push_back(std::move(entry));
                             });
    }
    std::vector<CallLogRow> rows;
    rows.reserve(shown.size());
    // Walking from the back puts the newest record first. The serial is the row count plus one, so
    // the shown rows are numbered 1, 2, 3…
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        rows.push_back(rowFor(kind, *it, static_cast<int>(rows.size()) + 1));
    return rows;
}

std::vector<CallLogRow> CallLogStore::loadList(CallLogKind kind) const {
    return listRows(kind, [](const CallLogEntry& entry) { return looksLikeNumber(entry.number); });
}

std::vector<CallLogRow> CallLogStore::searchList(CallLogKind kind, std::string_view text) const {
    return listRows(kind, [text](const CallLogEntry& entry) {
        auto has = [text](const std::string& field) {
            return field.find(text) != std::string::npos;
        };
        // The name field is not searched. An empty text matches, because find("") returns 0.
        return has(entry.number) || has(entry.time) || has(entry.duration);
    });
}

std::size_t CallLogStore::deleteSelected(CallLogKind kind,
                                         const std::vector<CallLogRow>& selected) {
    if (selected.empty()) return 0;
    const char* name = callLogFileName(kind);
    std::lock_guard lock(mutex_);
    auto content = files_.readWhole(name);
    if (!content) return 0;
    std::size_t removed = 0;
    // Only whole 250-byte records are tested; a shorter fragment at the end is not matched and
    // survives the compaction.
    for (std::size_t p = 0; p + kCallLogRecordSize <= content->size(); p += kCallLogStride) {
        CallLogEntry entry = decodeCallLogRecord(content->data() + p);
        bool hit = std::any_of(selected.begin(), selected.end(),
                               [&entry](const CallLogRow& row) { return showsAs(entry, row); });
        if (!hit) continue;
        // Zeroing the record's first byte marks the slot; withoutClearedSlots then drops the whole
        // slot, including its CR LF.
        std::memset(content->data() + p, 0, kCallLogRecordSize);
        ++removed;
    }
    // Nothing matched, so the file is left untouched.
    if (removed == 0) return 0;
    Bytes kept = withoutClearedSlots(*content);
    if (files_.replaceWhole(name, kept.data(), kept.size())) return removed;
    // The cleared image is discarded and 0 returned even though matches were found.
    if (report_) report_(files_.writeProblem(name, errno));
    return 0;
}

bool CallLogStore::deleteAll(CallLogKind kind) {
    std::lock_guard lock(mutex_);
    return files_.remove(callLogFileName(kind));
}

std::optional<CallLogEntry> CallLogStore::recordForRow(CallLogKind kind,
                                                       std::string_view shownText) const {
    std::lock_guard lock(mutex_);
    auto content = files_.readWhole(callLogFileName(kind));
    if (!content) return std::nullopt;
    for (std::size_t p = 0; p + kCallLogRecordSize <= content->size(); p += kCallLogStride) {
        CallLogEntry entry = decodeCallLogRecord(content->data() + p);
        // Compares the name field only, so the first hit in file order is the oldest. A row
        // showing a bare number matches only a record whose name equals it.
        if (entry.name == shownText) return entry;
    }
    return std::nullopt;
}

}  // namespace talvo
