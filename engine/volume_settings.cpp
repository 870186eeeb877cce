/*
 * Saves and restores the volume slider positions and the audio device names in small settings
 * files, and converts slider positions (0..100) to mixer levels (0..0xFFFF) and back. Positions
 * are written as decimal text and read back by a parser that skips leading whitespace and stops at
 * the first non-digit; device names are written without a terminator.
 */
#include "engine/volume_settings.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace talvo {
namespace {

constexpr std::size_t kPositionFileSize = 4;
// A position never needs more; larger saved numbers end up at the top of the range anyway.
constexpr long kSaturatedPosition = 1000000;

// At most kDeviceNameBytes are read, and the name ends at the first zero byte or after the n bytes
// actually read, whichever comes first.
std::string readDeviceName(const RecordFiles& files, const char* name) {
    char buffer[kDeviceNameBytes];
    std::size_t n = files.readSettings(name, buffer, sizeof buffer);
    return std::string(buffer, ::strnlen(buffer, n));
}

}  // namespace

int parseSavedPosition(const std::uint8_t* bytes, std::size_t length) {
    std::size_t i = 0;
    while (i < length && (bytes[i] == ' ' || (bytes[i] >= '\t' && bytes[i] <= '\r'))) ++i;
    long value = 0;
    for (; i < length && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
        // The cap stops value * 10 from overflowing however many digits follow: "  42\0x" gives
        // 42, and "abc" gives 0.
        value = std::min(value * 10 + (bytes[i] - '0'), kSaturatedPosition);
    }
    return static_cast<int>(value);
}

int readSavedPosition(const RecordFiles& files, const std::string& name) {
    std::uint8_t buffer[16];
    std::size_t n = files.readSettings(name, buffer, sizeof buffer);
    return parseSavedPosition(buffer, n);
}

bool writeSavedPosition(const RecordFiles& files, const std::string& name, int position) {
    // The array is zero-filled, and the clamp allows at most three digits, so a zero byte always
    // follows them in the 4-byte image.
    std::array<char, kPositionFileSize> image{};
    std::string digits = std::to_string(std::clamp(position, 0, 100));
    std::memcpy(image.data(), digits.data(), digits.size());
    return files.replaceWhole(name, image.data(), image.size());
}

int startupLevel(int saved, int defaultLevel) {
    if (saved == 0) return defaultLevel;
    // Example: saved 50 gives 51 x 65535 / 100 = 33422, which positionOfLevel shows as 50 again;
    // saved 100 gives 66190, which is clamped to 65535.
    long level = (static_cast<long>(saved) + 1) * kFullLevel / 100;
    return static_cast<int>(std::clamp(level, 0L, static_cast<long>(kFullLevel)));
}

int positionOfLevel(int level) {
    return std::clamp(static_cast<int>(static_cast<long>(level) * 100 / kFullLevel), 0, 100);
}

int levelOfPosition(int position) {
    // No clamp is applied here, so the result stays within 0..0xFFFF only for positions 0..100.
    return static_cast<int>(static_cast<long>(position) * kFullLevel / 100);
}

AudioDeviceChoice readDeviceChoice(const RecordFiles& files) {
    return {readDeviceName(files, kAudioInputFile), readDeviceName(files, kAudioOutputFile)};
}

bool saveDeviceChoice(const RecordFiles& files, const AudioDeviceChoice& choice) {
    std::string input = choice.input.substr(0, kDeviceNameBytes);
    std::string output = choice.output.substr(0, kDeviceNameBytes);
    // Both writes run even when the first one fails; the result is true only if both succeeded.
    bool inputSaved = files.replaceWhole(kAudioInputFile, input.data(), input.size());
    bool outputSaved = files.replaceWhole(kAudioOutputFile, output.data(), output.size());
    return inputSaved && outputSaved;
}

}  // namespace talvo
