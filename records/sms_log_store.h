#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_files.h"

// The SMS log: every message the SMS server answered, newest first, at most 25 records of
// 1154 bytes with no separators.
namespace talvo {

inline constexpr char kSmsLogFile[] = "SMSLOG_TALVO PHONE";
inline constexpr std::size_t kSmsLogRecordSize = 1154;
inline constexpr std::size_t kSmsLogCap = 25;

// The record image: NUL-terminated text fields.
struct SmsLogRecord {
    char time[50];    // UTC time of the server's answer, "%d:%d:%d, %d-%d-%d"
    char number[50];  // recipient as entered
    char text[1024];  // message text
    char status[30];  // "Successfull" or "Failed"
};
static_assert(sizeof(SmsLogRecord) == kSmsLogRecordSize, "the file layout is fixed");

struct SmsLogEntry {
    std::string time;
    std::string number;
    std::string text;
    std::string status;

    bool operator==(const SmsLogEntry&) const = default;
};

// Texts longer than their field are cut at a character boundary.
SmsLogRecord encodeSmsLogRecord(const SmsLogEntry& entry);
SmsLogEntry decodeSmsLogRecord(const void* bytes);

// One shown row; `failed` rows are drawn red, the others green.
struct SmsLogRow {
    SmsLogEntry entry;
    bool failed = false;

    bool operator==(const SmsLogRow&) const = default;
};

class SmsLogStore {
  public:
    explicit SmsLogStore(RecordFiles files) : files_(std::move(files)) {}

    // Puts `entry` in front of the log, dropping the oldest past the cap.
    bool logSms(const SmsLogEntry& entry) const;
    // Rows newest first; records without a number are left out.
    std::vector<SmsLogRow> listSms() const;
    // "Unable to read PATH: REASON" when the log is there but cannot be read (it then lists
    // nothing and takes no record, so its records are never written over).
    std::optional<std::string> readProblem() const { return files_.readProblem(kSmsLogFile); }
    // Why logSms failed, given the errno it left.
    std::string writeProblem(int error) const { return files_.writeProblem(kSmsLogFile, error); }

  private:
    RecordFiles files_;
};

// The time fields of the service logs: UTC, "%d:%d:%d, %d-%d-%d" (hour, minute, second, year,
// month, day).
std::string serviceLogTime(std::time_t when);

}  // namespace talvo
