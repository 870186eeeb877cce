#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "media/audio_block.h"
#include "media/g729_codec.h"
#include "media/rtp_payload.h"

namespace talvo {

// Decodes each played frame straight into the next playout ring slot, 80 samples a frame.
// The receive thread is the ring's only producer. When the ring is full the newest frame is
// lost, as the device is then more than 2.5 s behind.
class FramePlayer final : public FrameSink {
  public:
    FramePlayer(G729Decoder& decoder, PlayoutRing& ring) : decoder_(decoder), ring_(ring) {}

    void playFrame(std::span<const std::uint8_t> frame) override;

  private:
    G729Decoder& decoder_;
    PlayoutRing& ring_;
    std::array<std::int16_t, kFrameSamples> overflow_{};
};

}  // namespace talvo
