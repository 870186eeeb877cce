/*
 * Finds the sounds directory, names each sound's file, and loads the ring frames. An empty
 * directory string means none was found, and loading from it gives no frames.
 */
#include "media/sound_resources.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/executable_dir.h"

namespace talvo {
namespace {

std::string withSeparator(std::string path) {
    // The separator lets callers append a file name directly. An empty path stays empty and is not
    // turned into a root path.
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

bool isDirectory(const std::string& path) {
    // The error-code overload reports a missing or unreadable path as false and does not throw.
    std::error_code ignored;
    return std::filesystem::is_directory(path, ignored);
}

}  // namespace

std::string soundFileName(int sound) {
    if (sound == kRingSound) return "ring-316.g729";
    if (sound >= kFirstToneSound && sound <= kLastToneSound) {
        // For example, 207 gives "sound-207.wav".
        return "sound-" + std::to_string(sound) + ".wav";
    }
    return {};
}

std::string findSoundsDirectory() {
    // An empty variable counts as unset. A set value that is not a directory gives an empty
    // result, and the fallbacks are not tried.
    if (const char* given = std::getenv("TALVO_SOUNDS"); given != nullptr && *given != '\0') {
        return isDirectory(given) ? withSeparator(given) : std::string();
    }
    std::string dir = executableDirectory();
    // The first candidate that exists is used.
    for (const std::string& candidate :
         {dir + kSoundsDirectoryName, dir + "../share/talvo-phone/sounds",
          std::string("/usr/share/talvo-phone/sounds")}) {
        if (isDirectory(candidate)) return withSeparator(candidate);
    }
    return {};
}

std::vector<std::uint8_t> loadRingFrames(const std::string& directory) {
    if (directory.empty()) return {};
    std::ifstream in(directory + soundFileName(kRingSound), std::ios::binary);
    if (!in) return {};
    std::vector<std::uint8_t> frames{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    // A file of any other size gives no ring at all rather than a partial one.
    if (frames.size() != kRingBytes) return {};
    return frames;
}

}  // namespace talvo
