/*
 * Builds the home directory prefix from the environment and ends it in a slash.
 */
#include "platform/home_dir.h"

#include <cstdlib>

namespace talvo {

std::string homeDirectoryPrefix() {
    const char* drive = std::getenv("HOMEDRIVE");
    const char* path = std::getenv("HOMEPATH");
    const char* home = std::getenv("HOME");
    std::string prefix = drive && path ? std::string(drive) + path : std::string(home ? home : "");
    // An unset $HOME gives "" here and so "/"; "/home/u" becomes "/home/u/".
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    return prefix;
}

}  // namespace talvo
