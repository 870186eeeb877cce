#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "media/audio_block.h"

namespace talvo {

// Gathers 10-ms microphone frames into the chunks one capture path hands to the capture queue
// (800 bytes for the legacy path, 320 for the echo-cancelling one). The queue has a single
// producer: every path pushes under the same `producers` lock, so two paths that overlap
// while one takes over from the other never push at once. A full queue loses the chunk.
class CaptureChunker {
  public:
    // `chunkSamples` is a whole number of frames, at most a CaptureBlock.
    CaptureChunker(CaptureQueue& queue, std::size_t chunkSamples, std::mutex& producers);

    void addFrame(const std::int16_t* frame);
    std::size_t chunkSamples() const { return chunkSamples_; }

  private:
    CaptureQueue& queue_;
    std::size_t chunkSamples_;
    std::mutex& producers_;
    CaptureBlock block_;
    std::size_t filled_ = 0;
};

}  // namespace talvo
