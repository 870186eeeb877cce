#pragma once

#include <string>

namespace talvo {

// The message box caption of the sound-device notice.
inline constexpr const char* kSoundDeviceCaption = "Sound Device";

// What the user is told when a call starts without a sound device (the call goes on without
// it), naming the device or devices missing; empty when both are there.
std::string soundDeviceNotice(bool microphone, bool speaker);

}  // namespace talvo
