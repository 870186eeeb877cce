#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "media/g729_codec.h"
#include "media/spsc_ring.h"

namespace talvo {

// One remote party's decoded speech on its way into what the other parties of a conference
// hear: from the receive thread, which hands over each frame as the speaker's mix takes it, to
// the send thread, which mixes one frame into every 10 ms of microphone sound it encodes.
//
// The two sides go by different clocks (the speaker's and the microphone's) and in different
// steps (a frame at a time against a capture chunk at a time), so the consumer keeps the feed
// in bounds: when more than kLimit frames wait, the oldest go (the party would otherwise be
// heard later and later); when none waits, the party is silent for that frame.
class CrossFeed {
  public:
    using Frame = std::array<std::int16_t, kFrameSamples>;
    // 160 ms: two capture chunks of 50 ms and the speaker's few frames in hand.
    static constexpr std::size_t kLimit = 16;

    // Receive thread: the party's next frame. False when the feed is full and the frame lost.
    bool put(const std::int16_t* frame);

    // Send thread: mixes the next frame into `samples` (80 of them), after dropping what runs
    // ahead; false, leaving `samples` as they are, when no frame waits.
    bool mixInto(std::int16_t* samples);
    // Send thread: forgets every frame waiting (no conference needs them).
    void drop() { ring_.dropOldestBeyond(0); }

    // Either side; exact only while the other side is idle.
    std::size_t waiting() const { return ring_.size(); }

  private:
    SpscRing<Frame, 2 * kLimit> ring_;
};

}  // namespace talvo
