#include "platform/home_dir.h"

#include <cstdlib>

namespace talvo {

std::string homeDirectoryPrefix() {
    const char* drive = std::getenv("HOMEDRIVE");
    const char* path = std::getenv("HOMEPATH");
    if (drive && path) {
        std::string prefix = std::string(drive) + path;
        if (prefix.empty() || prefix.back() != '/') prefix += '/';
        return prefix;
    }
    const char* home = std::getenv("HOME");
    std::string prefix = home ? home : "";
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    return prefix;
}

}  // namespace talvo
