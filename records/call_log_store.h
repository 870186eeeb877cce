#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_files.h"

// The three call logs (dialed, received, missed): one record file each, 250-byte records
// with CR LF after each, oldest first in the file and shown newest first.
namespace talvo {

// The list kinds keep their small numbers: the call-log window uses them as tab indexes.
enum class CallLogKind { Dialed = 0, Received = 1, Missed = 2 };

inline constexpr std::size_t kCallLogRecordSize = 250;
inline constexpr std::size_t kCallLogStride = kCallLogRecordSize + 2;

// The record image: NUL-terminated text fields; bytes after a field's NUL mean nothing.
struct CallLogRecord {
    char number[50];    // as dialed or as received
    char duration[50];  // talk time text; empty for a missed call
    char time[50];      // log time text, UTC
    char name[100];     // phone-book name of the number, or empty
};
static_assert(sizeof(CallLogRecord) == kCallLogRecordSize, "the file layout is fixed");

// The longest number a call is placed to: what the log's number field keeps.
inline constexpr std::size_t kDialedNumberMax = sizeof(CallLogRecord::number) - 1;

// A record's fields as text.
struct CallLogEntry {
    std::string number;
    std::string duration;
    std::string time;
    std::string name;

    bool operator==(const CallLogEntry&) const = default;
};

// The image of `entry`, each text cut to its field's width minus one, zero after it.
CallLogRecord encodeCallLogRecord(const CallLogEntry& entry);
// Reads a record from `kCallLogRecordSize` bytes at `bytes`, never past a field's width.
CallLogEntry decodeCallLogRecord(const void* bytes);

// One row of a shown list. `duration` stays empty in the missed list.
struct CallLogRow {
    int serial = 0;  // 1 for the newest shown row
    std::string time;
    std::string nameOrNumber;
    std::string duration;

    bool operator==(const CallLogRow&) const = default;
};

// "CALLLOG_DIALED1_TALVO PHONE" and its two siblings.
const char* callLogFileName(CallLogKind kind);

// Hour, minute, second, year, month, day of `utc`, unpadded: "9:5:7, 2012-10-2".
std::string formatLogTime(std::time_t utc);
// Minutes and two-digit seconds with one trailing blank: "1:05 ". Negative counts as 0.
std::string formatTalkTime(long seconds);

// Where the store reads the time; tests pass fixed readings.
struct CallLogClock {
    std::function<long()> tickMs;             // millisecond ticks for the talk time
    std::function<std::time_t()> utcSeconds;  // the time written into records
    // The process clock and the system time.
    static CallLogClock system();
};

// Phone-book name of a number, or empty.
using ContactNameLookup = std::function<std::string(std::string_view number)>;
// Tells the user why a log file could not be written ("Unable to write PATH: REASON").
using ProblemReport = std::function<void(const std::string& text)>;

// Writes the record of each call and serves the call-log window. One instance is shared by
// the phone engine and the window: its lock keeps a record appended at the end of a call
// from being lost to a deletion that rewrites the same file at that moment.
class CallLogStore {
  public:
    CallLogStore(RecordFiles files, ContactNameLookup lookup,
                 CallLogClock clock = CallLogClock::system());

    // When and with whom a call connected.
    struct Connection {
        bool connected = false;
        long connectTick = 0;
        std::string number;
        std::string time;
    };
    // The note of a call answered now with `remoteNumber`, for its record at its end; each of
    // several calls at once keeps its own.
    Connection connectedNow(std::string_view remoteNumber) const;
    // The end of the call `connection` describes (empty when it never connected), as below.
    void logCallEnd(const Connection& connection, int callState, bool isIncoming,
                    std::string_view number);

    // The one call of a phone with one call at a time: logConnected notes the connection and
    // logCallEnd writes the record from that note.
    // The call was answered: notes the connect tick, the time and the number.
    void logConnected(std::string_view remoteNumber);
    // The call ends in engine state `callState` (0 or 1 idle: nothing is logged; 8: missed).
    // `number` is the caller's identity for an incoming call and the dialed number for an
    // outgoing one; a connected call keeps the number noted at connection. Dialed and
    // received records are written only for numbers that start with "+" or a digit. Starts
    // the next call afresh.
    void logCallEnd(int callState, bool isIncoming, std::string_view number);

    // Rows newest first; only records whose number starts with "+" or a digit.
    std::vector<CallLogRow> loadList(CallLogKind kind) const;
    // Rows newest first whose number, time or duration contains `text` (case-sensitive);
    // every record when `text` is empty.
    std::vector<CallLogRow> searchList(CallLogKind kind, std::string_view text) const;
    // Removes every record that shows as one of `selected` (number or name, time and
    // duration equal); returns how many were removed.
    std::size_t deleteSelected(CallLogKind kind, const std::vector<CallLogRow>& selected);
    // Removes the file; false when there was none to remove.
    bool deleteAll(CallLogKind kind);
    // The oldest record whose name is `shownText`, to recover the number behind a name.
    std::optional<CallLogEntry> recordForRow(CallLogKind kind, std::string_view shownText) const;
    // "Unable to read PATH: REASON" when the list's file is there but cannot be read (it then
    // shows no rows and is never rewritten).
    std::optional<std::string> readProblem(CallLogKind kind) const;
    // Where a record that cannot be written (at the end of a call) or a deletion that cannot be
    // stored is reported; called with the store's lock held, on the thread that wrote.
    void setProblemReport(ProblemReport report);

  private:
    struct EndRecord {
        CallLogKind kind;
        CallLogEntry entry;
    };

    std::optional<EndRecord> endRecord(const Connection& call, int callState, bool isIncoming,
                                       std::string_view number) const;
    bool append(CallLogKind kind, const CallLogEntry& entry);
    std::vector<CallLogRow> listRows(CallLogKind kind,
                                     const std::function<bool(const CallLogEntry&)>& show) const;

    RecordFiles files_;
    ContactNameLookup lookup_;
    CallLogClock clock_;
    mutable std::mutex mutex_;  // guards current_, report_ and every file operation
    Connection current_;
    ProblemReport report_;
};

}  // namespace talvo
