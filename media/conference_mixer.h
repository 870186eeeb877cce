#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "media/audio_block.h"
#include "media/cross_feed.h"

namespace talvo {

// The sound of a conference: the local speaker plays every remote party, and each remote party
// hears the microphone mixed with every other party, never itself.
//
//   leg 0 frames -> backlog 0 --+               +-> speaker
//                               +-> mixFrame ---+-> cross-feed 0 --> mixForLeg(1): mic + leg 0
//   leg 1 frames -> backlog 1 --+               +-> cross-feed 1 --> mixForLeg(0): mic + leg 1
//
// Receive thread: each leg's played frames are decoded into its backlog; mixFrame takes the
// next frame of every leg at once (silence for a leg with none waiting) whenever the speaker
// asks for one. The remote streams, each on its own clock, thus meet on the speaker's, and a
// stream that runs ahead of it is held in bounds by boundBacklogs.
//
// Send thread: the frames the speaker took go on through the cross-feeds, one per 10 ms of
// microphone sound, into what the other legs' parties hear.
class ConferenceMixer {
  public:
    static constexpr std::size_t kLegs = 2;

    // Receive thread.
    PlayoutRing& backlog(std::size_t leg) { return legs_[leg].backlog; }
    // Drops the oldest frames of a backlog holding more than `limit`.
    void boundBacklogs(std::size_t limit);
    // Writes the speaker's next frame (80 samples): the next frame of every leg, summed.
    void mixFrame(std::int16_t* speaker);
    // Forgets what the backlogs hold (the conference ended or begins).
    void clearBacklogs();

    // Send thread: what `leg`'s party hears for `frames` frames of `microphone` sound (already
    // scaled by the microphone gain): the microphone and the next frame of every other leg.
    void mixForLeg(std::size_t leg, const std::int16_t* microphone, std::int16_t* out,
                   std::size_t frames);
    // Forgets what waits in the cross-feeds (no conference takes it).
    void dropCrossFeeds();

  private:
    struct Leg {
        PlayoutRing backlog;
        CrossFeed crossFeed;  // this leg's frames, for the others
    };
    std::array<Leg, kLegs> legs_;
};

}  // namespace talvo
