/*
 * Hands frames from the receive thread to the send thread through a ring twice kLimit long.
 */
#include "media/cross_feed.h"

#include <algorithm>

#include "media/sample_mix.h"

namespace talvo {

bool CrossFeed::put(const std::int16_t* frame) {
    Frame* slot = ring_.writeSlot();
    if (slot == nullptr) return false;
    std::copy_n(frame, kFrameSamples, slot->begin());
    ring_.publish();
    return true;
}

bool CrossFeed::mixInto(std::int16_t* samples) {
    // Trimming before the read keeps at most kLimit frames waiting.
    ring_.dropOldestBeyond(kLimit);
    const Frame* frame = ring_.readSlot();
    if (frame == nullptr) return false;
    mixSamples(samples, frame->data(), kFrameSamples);
    ring_.release();
    return true;
}

}  // namespace talvo
