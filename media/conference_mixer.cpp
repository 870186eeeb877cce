/*
 * Mixes a two-leg conference. Each speaker frame sums the next frame from every leg's backlog.
 * That same frame goes into the leg's cross-feed, so the send side can mix it into what the other
 * legs hear.
 */
#include "media/conference_mixer.h"

#include <algorithm>

#include "media/sample_mix.h"

namespace talvo {

void ConferenceMixer::boundBacklogs(std::size_t limit) {
    for (Leg& leg : legs_) leg.backlog.dropOldestBeyond(limit);
}

void ConferenceMixer::mixFrame(std::int16_t* speaker) {
    static constexpr CrossFeed::Frame kSilence{};
    std::fill_n(speaker, kFrameSamples, std::int16_t{0});
    for (Leg& leg : legs_) {
        PlayoutBlock* block = leg.backlog.readSlot();
        // A leg with nothing waiting adds silence, which also goes into its cross-feed, so the
        // feed moves at the speaker's pace either way.
        const std::int16_t* frame = block != nullptr ? block->samples.data() : kSilence.data();
        mixSamples(speaker, frame, kFrameSamples);
        leg.crossFeed.put(frame);
        if (block != nullptr) leg.backlog.release();
    }
}

void ConferenceMixer::clearBacklogs() {
    for (Leg& leg : legs_) leg.backlog.dropOldestBeyond(0);
}

void ConferenceMixer::mixForLeg(std::size_t leg, const std::int16_t* microphone, std::int16_t* out,
                                std::size_t frames) {
    std::copy_n(microphone, frames * kFrameSamples, out);
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t other = 0; other < kLegs; ++other) {
            if (other != leg) legs_[other].crossFeed.mixInto(out + f * kFrameSamples);
        }
    }
}

void ConferenceMixer::dropCrossFeeds() {
    for (Leg& leg : legs_) leg.crossFeed.drop();
}

}  // namespace talvo
