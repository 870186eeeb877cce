/*
 * Converts SMS log entries to and from the fixed record image and keeps the log through
 * RecordFiles. logSms encodes an entry and puts it in front with prependCapped, keeping at most
 * kSmsLogCap records. listSms walks the back-to-back records with forEachRecord and decodes each
 * into a row.
 */
#include "records/sms_log_store.h"

#include <cstring>
#include <ctime>

#include "records/record_field.h"
#include "records/utf8_text.h"

namespace talvo {

SmsLogRecord encodeSmsLogRecord(const SmsLogEntry& entry) {
    // Value-initialisation starts every byte at zero before the fields are set.
    SmsLogRecord record{};
    record_field::setTextField(record.time, entry.time);
    record_field::setTextField(record.number, entry.number);
    record_field::setTextField(record.text, entry.text);
    record_field::setTextField(record.status, entry.status);
    return record;
}

SmsLogEntry decodeSmsLogRecord(const void* bytes) {
    SmsLogRecord record;
    std::memcpy(&record, bytes, sizeof record);
    using record_field::fieldText;
    return {std::string(fieldText(record.time)), std::string(fieldText(record.number)),
            std::string(fieldText(record.text)), std::string(fieldText(record.status))};
}

bool SmsLogStore::logSms(const SmsLogEntry& entry) const {
    SmsLogRecord record = encodeSmsLogRecord(entry);
    return files_.prependCapped(kSmsLogFile, &record, sizeof record, kSmsLogCap);
}

std::vector<SmsLogRow> SmsLogStore::listSms() const {
    std::vector<SmsLogRow> rows;
    files_.forEachRecord(kSmsLogFile, kSmsLogRecordSize, 0, [&rows](const std::uint8_t* at) {
        SmsLogEntry entry = decodeSmsLogRecord(at);
        if (entry.number.empty()) return;
        // Only the exact text "Failed" marks a row failed; any other status, empty included,
        // counts as success.
        bool failed = entry.status == "Failed";
        rows.push_back({std::move(entry), failed});
    });
    return rows;
}

std::string serviceLogTime(std::time_t when) {
    std::tm utc{};
    // gmtime_r fills a local tm in UTC; fields print without zero padding, year shifted from 1900
    // and month made 1-based.
    gmtime_r(&when, &utc);
    return std::to_string(utc.tm_hour) + ":" + std::to_string(utc.tm_min) + ":" +
           std::to_string(utc.tm_sec) + ", " + std::to_string(utc.tm_year + 1900) + "-" +
           std::to_string(utc.tm_mon + 1) + "-" + std::to_string(utc.tm_mday);
}

}  // namespace talvo
