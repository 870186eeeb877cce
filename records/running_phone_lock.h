#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "records/record_files.h"

namespace talvo {

// The front end a running phone shows itself through.
enum class FrontEnd { Window, Console };

// The phone that holds a record directory.
struct RunningPhone {
    pid_t pid = 0;  // 0 when the holder has not said who it is
    FrontEnd frontEnd = FrontEnd::Console;
};

inline constexpr char kRunningPhoneFile[] = "RUNNING_TALVO PHONE";

// Why this process may not start: another phone holds the record directory, or the lock file
// is there but cannot be opened (left by another user, root for instance), so nobody can tell
// whether a phone runs.
struct StartRefusal {
    std::optional<RunningPhone> holder;  // the phone that holds the directory, when known
    std::string text;                    // what the user is told
};

// One phone per record directory: the running phone holds an exclusive lock on
// "RUNNING_TALVO PHONE" there for as long as it runs, and writes its process id and front end
// ("1234 window" or "1234 console") into the file. The lock, not the file, decides: the system
// drops it when the process ends, however it ends, so a phone that crashed blocks nobody.
class RunningPhoneLock {
  public:
    explicit RunningPhoneLock(const RecordFiles& files);
    ~RunningPhoneLock();
    RunningPhoneLock(const RunningPhoneLock&) = delete;
    RunningPhoneLock& operator=(const RunningPhoneLock&) = delete;

    // Takes the record directory for this process as `frontEnd`. Returns why it cannot when
    // another phone holds it or the lock file cannot be opened. Without a record directory
    // there is nothing to share, and nothing is returned either.
    std::optional<StartRefusal> acquire(FrontEnd frontEnd);

  private:
    std::string path_;
    int fd_ = -1;
};

// "TALVO PHONE is already running on a terminal (process 1234) with this account. Quit it
// there first." (or "in a window").
std::string alreadyRunningText(const RunningPhone& holder);

}  // namespace talvo
