/*
 * Finds the running program's directory from the /proc/self/exe link.
 */
#include "platform/executable_dir.h"

#include <unistd.h>

namespace talvo {

std::string executableDirectory() {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    // Keeps everything through the last slash: "/opt/app/bin/phone" gives "/opt/app/bin/".
    return path.substr(0, path.rfind('/') + 1);
}

}  // namespace talvo
