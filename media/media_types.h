#pragma once

#include <cstdint>

namespace talvo {

// RTP payload type of the speech codec, fixed when the sockets are made.
inline constexpr int kSpeechPayloadType = 18;

}  // namespace talvo
