#pragma once

#include <string>

#include "records/record_files.h"

namespace talvo {

// The window's own switch for the diagnostic log, kept in the record directory so that the
// next start writes the log too. On, the log goes to its default place (see
// diagnostic_log::defaultPath) unless a log (--log FILE) is open already.
inline constexpr char kDiagnosticLogSettingFile[] = "DIAGNOSTIC_LOG_TALVO PHONE";

bool diagnosticLogKept(const RecordFiles& files);
// Turns the log on or off now and keeps the choice; false with the reason in `error` when the
// log cannot be opened (the choice is then not kept).
bool keepDiagnosticLog(const RecordFiles& files, bool on, std::string& error);
// At start: opens the default log when the setting is on; false with the reason when it cannot.
bool openKeptDiagnosticLog(const RecordFiles& files, std::string& error);

}  // namespace talvo
