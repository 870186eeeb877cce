#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The phone's own short sounds, carried as files beside the programs: key tones, the dialling
// and hang-up tones as 8 kHz WAV files, and the ring heard by a caller as raw G.729 frames.
namespace talvo {

inline constexpr int kCallSound = 202;
inline constexpr int kEndSound = 206;
inline constexpr int kFirstToneSound = 202;
inline constexpr int kLastToneSound = 215;  // 203-205 and 207-215 are the key tones
inline constexpr int kRingSound = 316;
inline constexpr std::size_t kRingBytes = 6030;  // 603 frames of 10 bytes

inline constexpr char kSoundsDirectoryName[] = "talvo-sounds";

// The file of sound `sound` within the sounds directory; empty for a number that has none.
std::string soundFileName(int sound);

// Where the sound files are: $TALVO_SOUNDS, else "talvo-sounds" beside the program, else
// ../share/talvo-phone/sounds beside it, else /usr/share/talvo-phone/sounds. The result ends
// with a separator; it is empty when none of them exists.
std::string findSoundsDirectory();

// The ring frames from `directory`; empty when the file is missing or not kRingBytes long.
std::vector<std::uint8_t> loadRingFrames(const std::string& directory);

}  // namespace talvo
