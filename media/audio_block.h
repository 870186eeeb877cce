#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "media/g729_codec.h"
#include "media/spsc_ring.h"

namespace talvo {

// 16-bit mono samples at 8 kHz with the number of bytes in use, copied into a ring slot so
// that a queued chunk stays valid until it is consumed, whatever the device does with its
// own buffer meanwhile.
template <std::size_t MaxSamples>
struct AudioBlock {
    static constexpr std::size_t kMaxBytes = MaxSamples * 2;

    std::uint32_t byteCount = 0;
    std::array<std::int16_t, MaxSamples> samples{};
};

// 50 ms, the chunk a capture device hands over.
using CaptureBlock = AudioBlock<400>;
// 10 ms, one decoded frame.
using PlayoutBlock = AudioBlock<kFrameSamples>;

// About 5 s of capture and 2.5 s of playout.
using CaptureQueue = SpscRing<CaptureBlock, 1024>;
using PlayoutRing = SpscRing<PlayoutBlock, 256>;

}  // namespace talvo
