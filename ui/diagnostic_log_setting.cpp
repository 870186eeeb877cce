/*
 * Keeps a one-byte flag file, '1' or '0', saying whether the diagnostic log is on, and opens or
 * closes the log to match it.
 */
#include "ui/diagnostic_log_setting.h"

#include "platform/diagnostic_log.h"

namespace talvo {
namespace {

bool openDefaultLog(const RecordFiles& files, std::string& error) {
    // A log that is already open, such as one named at start, is kept, and no default one is
    // opened.
    if (diagnostic_log::isOpen()) return true;
    std::string path = diagnostic_log::defaultPath(files.directoryPrefix());
    if (!diagnostic_log::makeParentDirectories(path)) {
        error = "cannot make the folder of the log " + path;
        return false;
    }
    return diagnostic_log::open(path, error);
}

}  // namespace

bool diagnosticLogKept(const RecordFiles& files) {
    char flag = '0';
    // A missing or empty file counts as off; only the exact byte '1' means on.
    return files.readSettings(kDiagnosticLogSettingFile, &flag, 1) == 1 && flag == '1';
}

bool keepDiagnosticLog(const RecordFiles& files, bool on, std::string& error) {
    if (on) {
        if (!openDefaultLog(files, error)) return false;
        diagnostic_log::write(diagnostic_log::Level::Info, "diagnostic log turned on");
    } else {
        // Written before closing, so the log records its own end.
        diagnostic_log::write(diagnostic_log::Level::Info, "diagnostic log turned off");
        diagnostic_log::close();
    }
    // The flag is written only after the log opened, so a failed opening leaves the old choice in
    // the file.
    const char flag = on ? '1' : '0';
    if (!files.replaceWhole(kDiagnosticLogSettingFile, &flag, 1)) {
        error = "cannot keep the setting in " + files.pathOf(kDiagnosticLogSettingFile);
        return false;
    }
    return true;
}

bool openKeptDiagnosticLog(const RecordFiles& files, std::string& error) {
    return !diagnosticLogKept(files) || openDefaultLog(files, error);
}

}  // namespace talvo
