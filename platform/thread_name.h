#pragma once

namespace talvo {

// Names the calling thread for the system's tools (top -H, perf, /proc/PID/task/*/comm); at
// most 15 characters are kept.
void nameThisThread(const char* name);

}  // namespace talvo
