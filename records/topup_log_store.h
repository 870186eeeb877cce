#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/record_files.h"

// The top-up log: every top-up request that finished or was left running, newest first, at
// most 50 records of 270 bytes with no separators.
namespace talvo {

inline constexpr char kTopUpLogFile[] = "TOPUP_LOG_TALVO PHONE";
inline constexpr std::size_t kTopUpLogRecordSize = 270;
inline constexpr std::size_t kTopUpLogCap = 50;

// Status codes of the status field.
inline constexpr char kTopUpFailed[] = "0";
inline constexpr char kTopUpSuccessful[] = "1";
inline constexpr char kTopUpRunning[] = "2";
inline constexpr char kTopUpPending[] = "3";

// The record image: NUL-terminated text fields.
struct TopUpLogRecord {
    char time[50];           // UTC time the request was sent, "%d:%d:%d, %d-%d-%d"
    char number[50];         // mobile number topped up
    char detail[100];        // the server's detail text (0x031E)
    char status[10];         // decimal status code
    char transactionId[10];  // the server's transaction id (0x0310)
    char amount[50];         // the quote amount
};
static_assert(sizeof(TopUpLogRecord) == kTopUpLogRecordSize, "the file layout is fixed");

struct TopUpLogEntry {
    std::string time;
    std::string number;
    std::string detail;
    std::string status;
    std::string transactionId;
    std::string amount;

    bool operator==(const TopUpLogEntry&) const = default;
};

TopUpLogRecord encodeTopUpLogRecord(const TopUpLogEntry& entry);
TopUpLogEntry decodeTopUpLogRecord(const void* bytes);

// How a row's status is drawn.
enum class TopUpStatusLook { None, Red, Green, Blue, YellowBackground };

// One shown row: serial 1, 2, 3, ... over the shown rows; `status` is "Failed",
// "Successfull", "Ongoing", "Pending" or empty for another code; rows alternate between two
// pale backgrounds (`alternate` on every second row).
struct TopUpLogRow {
    int serial = 0;
    TopUpLogEntry entry;
    std::string status;
    TopUpStatusLook look = TopUpStatusLook::None;
    bool alternate = false;

    bool operator==(const TopUpLogRow&) const = default;
};

// One attribute of a status-list message, in the order received.
struct TopUpStatusAttribute {
    std::uint16_t type = 0;
    std::string value;
};

class TopUpLogStore {
  public:
    explicit TopUpLogStore(RecordFiles files) : files_(std::move(files)) {}

    // Puts `entry` in front of the log, dropping the oldest past the cap.
    bool logTopUp(const TopUpLogEntry& entry) const;
    // Rows newest first; records without a number are left out.
    std::vector<TopUpLogRow> listTopUps() const;
    // The transaction ids of running records (status 2, non-empty id), in file order.
    std::vector<std::string> runningTransactions() const;
    // A status list: each 0x0310 selects the first record with that transaction id, a 0x0317
    // after it writes that record's status. A status with no record selected is ignored. The
    // log is rewritten once, and only when a status was written; returns how many were, nullopt
    // when the rewrite failed (errno tells why).
    std::optional<int> applyTopUpStatuses(
        const std::vector<TopUpStatusAttribute>& attributes) const;
    // "Unable to read PATH: REASON" when the log is there but cannot be read (it then lists
    // nothing and takes no record, so its records are never written over).
    std::optional<std::string> readProblem() const { return files_.readProblem(kTopUpLogFile); }
    // Why a write failed, given the errno it left.
    std::string writeProblem(int error) const { return files_.writeProblem(kTopUpLogFile, error); }

  private:
    RecordFiles files_;
};

}  // namespace talvo
