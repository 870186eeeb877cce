/*
 * Stores top-up requests as fixed 270-byte records in one file and reads them back. encode and
 * decode copy text into and out of the NUL-terminated fields of the record image. logTopUp
 * prepends a record through RecordFiles and caps the file. listTopUps and runningTransactions walk
 * the records in file order. applyTopUpStatuses reads the whole file, patches status fields in the
 * memory copy, and writes the file back with a single replaceWhole call.
 */
#include "records/topup_log_store.h"

#include <cstring>

#include "records/record_field.h"
#include "records/utf8_text.h"

namespace talvo {
namespace {

constexpr std::uint16_t kTransactionIdAttribute = 0x0310;
constexpr std::uint16_t kStatusAttribute = 0x0317;

struct StatusLook {
    const char* text;
    TopUpStatusLook look;
};

// Any code other than the four known ones, an empty field included, gets empty text and no look.
StatusLook statusLook(std::string_view code) {
    if (code == kTopUpFailed) return {"Failed", TopUpStatusLook::Red};
    if (code == kTopUpSuccessful) return {"Successfull", TopUpStatusLook::Green};
    if (code == kTopUpRunning) return {"Ongoing", TopUpStatusLook::Blue};
    if (code == kTopUpPending) return {"Pending", TopUpStatusLook::YellowBackground};
    return {"", TopUpStatusLook::None};
}

}  // namespace

TopUpLogRecord encodeTopUpLogRecord(const TopUpLogEntry& entry) {
    TopUpLogRecord record{};
    record_field::setTextField(record.time, entry.time);
    record_field::setTextField(record.number, entry.number);
    record_field::setTextField(record.detail, entry.detail);
    record_field::setTextField(record.status, entry.status);
    record_field::setTextField(record.transactionId, entry.transactionId);
    record_field::setTextField(record.amount, entry.amount);
    return record;
}

TopUpLogEntry decodeTopUpLogRecord(const void* bytes) {
    TopUpLogRecord record;
    // The bytes are copied into a local first, so reading them makes no alignment assumption about
    // where `bytes` points inside the record buffer.
    std::memcpy(&record, bytes, sizeof record);
    using record_field::fieldText;
    return {std::string(fieldText(record.time)),          std::string(fieldText(record.number)),
            std::string(fieldText(record.detail)),        std::string(fieldText(record.status)),
            std::string(fieldText(record.transactionId)), std::string(fieldText(record.amount))};
}

bool TopUpLogStore::logTopUp(const TopUpLogEntry& entry) const {
    TopUpLogRecord record = encodeTopUpLogRecord(entry);
    return files_.prependCapped(kTopUpLogFile, &record, sizeof record, kTopUpLogCap);
}

std::vector<TopUpLogRow> TopUpLogStore::listTopUps() const {
    std::vector<TopUpLogRow> rows;
    files_.forEachRecord(kTopUpLogFile, kTopUpLogRecordSize, 0, [&rows](const std::uint8_t* at) {
        TopUpLogEntry entry = decodeTopUpLogRecord(at);
        // Skipped records take no serial, so serial and alternate count only the shown rows. For
        // example, the third shown row gets serial 3 and alternate false, because rows.size() is 2
        // at that point.
        if (entry.number.empty()) return;
        StatusLook look = statusLook(entry.status);
        TopUpLogRow row;
        row.serial = static_cast<int>(rows.size()) + 1;
        row.alternate = rows.size() % 2 == 1;
        row.status = look.text;
        row.look = look.look;
        row.entry = std::move(entry);
        rows.push_back(std::move(row));
    });
    return rows;
}

std::vector<std::string> TopUpLogStore::runningTransactions() const {
    std::vector<std::string> ids;
    files_.forEachRecord(kTopUpLogFile, kTopUpLogRecordSize, 0, [&ids](const std::uint8_t* at) {
        TopUpLogEntry entry = decodeTopUpLogRecord(at);
        if (entry.status == kTopUpRunning && !entry.transactionId.empty())
            ids.push_back(std::move(entry.transactionId));
    });
    return ids;
}

std::optional<int> TopUpLogStore::applyTopUpStatuses(
    const std::vector<TopUpStatusAttribute>& attributes) const {
    auto bytes = files_.readWhole(kTopUpLogFile);
    // A log that cannot be read counts as zero statuses written, not as a failure.
    if (!bytes) return 0;
    const std::size_t records = bytes->size() / kTopUpLogRecordSize;
    // The record the last transaction id named; `records` while none is named.
    std::size_t selected = records;
    int written = 0;
    for (const TopUpStatusAttribute& a : attributes) {
        if (a.type == kTransactionIdAttribute) {
            // Each transaction id clears the selection first. An unknown id therefore makes the
            // statuses after it be ignored instead of landing on the previously selected record.
            selected = records;
            // The search runs from the front, so when ids are duplicated the first match wins,
            // which is the newest record in the file.
            for (std::size_t i = 0; i < records; ++i) {
                TopUpLogEntry entry = decodeTopUpLogRecord(bytes->data() + i * kTopUpLogRecordSize);
                if (entry.transactionId == a.value) {
                    selected = i;
                    break;
                }
            }
        } else if (a.type == kStatusAttribute && selected < records) {
            // The record is patched through a local copy that is memcpy'd back, so the struct is
            // never accessed in place inside the byte buffer.
            auto* record =
                reinterpret_cast<TopUpLogRecord*>(bytes->data() + selected * kTopUpLogRecordSize);
            TopUpLogRecord copy;
            std::memcpy(&copy, record, sizeof copy);
            record_field::setTextField(copy.status, a.value);
            std::memcpy(record, &copy, sizeof copy);
            ++written;
        }
    }
    // The file is touched only if something matched. nullopt tells the caller that the written
    // count did not reach the file.
    if (written > 0 && !files_.replaceWhole(kTopUpLogFile, bytes->data(), bytes->size()))
        return std::nullopt;
    return written;
}

}  // namespace talvo
