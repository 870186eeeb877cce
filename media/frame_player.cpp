#include "media/frame_player.h"

namespace talvo {

void FramePlayer::playFrame(std::span<const std::uint8_t> frame) {
    PlayoutBlock* block = ring_.writeSlot();
    if (block == nullptr) {
        // Decoded all the same, so the decoder's state follows the stream.
        decoder_.decodeFrame(frame.data(), frame.size(), overflow_.data());
        return;
    }
    decoder_.decodeFrame(frame.data(), frame.size(), block->samples.data());
    block->byteCount = static_cast<std::uint32_t>(kFrameSamples * 2);
    ring_.publish();
}

}  // namespace talvo
