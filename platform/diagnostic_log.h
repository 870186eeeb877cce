#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talvo {

// The process's diagnostic log: levelled, time-stamped lines in a file a person can send when
// something goes wrong. Off until opened; every write is a no-op while it is off. The file is
// owner-only (it names the numbers called) and written through at once, so a crash loses
// nothing; past kMaxBytes it moves to NAME.1.EXT (and so on, kBackups
// deep) and a fresh one starts. Safe from any thread.
namespace diagnostic_log {

enum class Level { Debug, Info, Warning, Error };

inline constexpr std::size_t kMaxBytes = 5 * 1024 * 1024;
inline constexpr std::size_t kBackups = 3;

// Opens (appends to) `path`, closing the log that was open; false with the reason in `error`.
bool open(const std::string& path, std::string& error);
void close();
bool isOpen();
// The file being written, or empty while the log is off.
std::string path();
void write(Level level, std::string_view text);

// Where the log goes when no file is named: $XDG_STATE_HOME/talvo-phone/talvo-phone.log, or
// .local/state/talvo-phone/talvo-phone.log under `homePrefix` (ending in a separator).
std::string defaultPath(const std::string& homePrefix);
// Creates the directories of `path` that are missing, owner-only; false when it cannot.
bool makeParentDirectories(const std::string& path);

}  // namespace diagnostic_log
}  // namespace talvo
