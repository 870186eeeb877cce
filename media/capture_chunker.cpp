/*
 * Copies 80-sample frames into one CaptureBlock and pushes the block to the queue once a chunk's
 * worth has gathered.
 */
#include "media/capture_chunker.h"

#include <algorithm>

namespace talvo {

// The chunk size is rounded down to whole frames and held between one frame and a full block: 250
// becomes 240, and 0 becomes 80.
CaptureChunker::CaptureChunker(CaptureQueue& queue, std::size_t chunkSamples, std::mutex& producers)
    : queue_(queue),
      chunkSamples_(std::clamp(chunkSamples - chunkSamples % kFrameSamples, kFrameSamples,
                               CaptureBlock::kMaxBytes / 2)),
      producers_(producers) {}

void CaptureChunker::addFrame(const std::int16_t* frame) {
    std::copy(frame, frame + kFrameSamples, block_.samples.begin() + filled_);
    filled_ += kFrameSamples;
    if (filled_ < chunkSamples_) return;
    filled_ = 0;
    block_.byteCount = static_cast<std::uint32_t>(chunkSamples_ * 2);
    std::lock_guard<std::mutex> guard(producers_);
    queue_.push(block_);
}

}  // namespace talvo
