#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/device_selection.h"
#include "records/record_files.h"

namespace talvo {

inline constexpr char kMicVolumeFile[] = "MIC_VOLUME_TALVO PHONE";
inline constexpr char kSpeakerVolumeFile[] = "SPK_VOLUME_TALVO PHONE";
inline constexpr char kAudioInputFile[] = "IID_AUDIO_INPUT_TALVO PHONE";
inline constexpr char kAudioOutputFile[] = "IID_AUDIO_OUTPUT_TALVO PHONE";

inline constexpr int kFullLevel = 0xFFFF;
// Mixer levels used when no position was saved (or 0 was).
inline constexpr int kDefaultMicLevel = 49806;
inline constexpr int kDefaultSpeakerLevel = 59636;
// What the media path starts with, whatever the sliders show, until a slider moves.
inline constexpr int kStartMicGain = 90;
inline constexpr int kStartSpeakerVolume = 58981;

// The leading decimal number of a saved slider position (4 bytes: digits, a zero byte, then
// bytes without meaning); 0 when there is none. Very long numbers saturate.
int parseSavedPosition(const std::uint8_t* bytes, std::size_t length);
int readSavedPosition(const RecordFiles& files, const std::string& name);
// Saves `position` as its decimal digits and a zero byte, in a file of 4 bytes.
bool writeSavedPosition(const RecordFiles& files, const std::string& name, int position);

// The mixer level a saved position comes back as at start-up: (saved + 1) x 0xFFFF / 100,
// or `defaultLevel` for 0. Kept within 0..0xFFFF.
int startupLevel(int saved, int defaultLevel);
// Slider position showing `level`: level x 100 / 0xFFFF, within 0..100.
int positionOfLevel(int level);
// Level of slider position `position`: position x 0xFFFF / 100.
int levelOfPosition(int position);

// The chosen capture and playback device names (at most kDeviceNameBytes bytes each).
struct AudioDeviceChoice {
    std::string input;
    std::string output;
};
AudioDeviceChoice readDeviceChoice(const RecordFiles& files);
// Writes both names, without terminator, each as the whole of its file.
bool saveDeviceChoice(const RecordFiles& files, const AudioDeviceChoice& choice);

}  // namespace talvo
