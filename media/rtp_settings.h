#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "media/media_types.h"
#include "media/sdp.h"

namespace talvo {

// The media options both directions read for every packet. The engine fills a copy from its
// service record and hands it in; nothing here keeps a reference to the engine.
struct RtpSettings {
    static constexpr std::size_t kMaxPrefix = 51;  // the service record's field
    static constexpr int kMinFrames = 2;
    static constexpr int kMaxFrames = 20;

    int payloadType = kSpeechPayloadType;
    int framesPerPacket = 4;  // 10-ms codec frames per speech packet
    std::array<std::uint8_t, kMaxPrefix> mediaPrefix{};
    std::size_t mediaPrefixLength = 0;
    // The compact layout is in force whenever the signalling wire prefix is configured.
    bool compact = false;
    bool rtpRand = false;
    bool rtpDup = false;
    int dtmfPayloadType = kDefaultDtmfPayloadType;
    std::uint32_t jitterDepth = 5;

    // The slot and buffer sizes below rely on these bounds, whatever the engine hands in.
    int frames() const { return std::clamp(framesPerPacket, kMinFrames, kMaxFrames); }
    std::size_t prefixLength() const { return std::min(mediaPrefixLength, kMaxPrefix); }
};

}  // namespace talvo
