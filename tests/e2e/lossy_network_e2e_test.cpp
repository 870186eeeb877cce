// Speech through the echo number over a bad network (the operator's --impair on every datagram
// both ways): lost packets are concealed by the codec, the playout timeline holds, and nothing
// comes out louder than the same call without loss. With the operator's duplication switched on
// (every packet sent twice, the copy with its marker tail), a packet is lost only when both
// copies are, and the call carries the speech as well as a clean path nearly does.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/audio_compare.h"
#include "tests/support/echo_call.h"
#include "tests/support/speech_match.h"

namespace talvo {
namespace {

// A sanitizer build runs the phone several times slower: packets that a normal build plays in
// time miss their turn, so the quality of speech is judged in normal builds only. That nothing
// plays louder than without loss holds in every build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kJudgeQuality = false;
#else
constexpr bool kJudgeQuality = true;
#endif

class LossyNetworkE2eTest : public ::testing::Test {
  protected:
    double bestSecond = 0;  // of the last call
    // Longer than registration over a lossy network plus the call: the microphone file plays
    // from start-up on.
    std::vector<std::int16_t> speech = test::speechLikeSignal(40.0);

    test::SpeechMatch call(const std::vector<std::string>& operatorArgs) {
        std::string error;
        std::vector<std::int16_t> heard = test::recordEchoCall({operatorArgs}, speech, error);
        EXPECT_FALSE(heard.empty()) << error;
        test::SpeechMatch m = test::matchSpeech(speech, heard);
        EXPECT_TRUE(m.aligned);
        bestSecond = m.aligned ? test::bestSecondCorrelation(speech, heard, m.lag)
                               : test::bestSecondCorrelation(speech, heard);
        // Over the whole recording, not only the stretch judged: nothing anywhere is louder.
        m.peak = test::loudestSample(heard);
        return m;
    }
};

TEST_F(LossyNetworkE2eTest, SpeechSurvivesLossJitterAndDuplicates) {
    const test::SpeechMatch clean = call({});
    ASSERT_GT(clean.peak, 0);
    EXPECT_GT(clean.correlation, 0.8);

    struct Case {
        const char* impair;
        bool duplicated;     // the operator announces duplication (--rtp-dup)
        double bestSecond;   // the best second of the call, wherever it lies
        double correlation;  // the whole call at one alignment: the timeline must hold
        double chunks;       // 0: not judged
    };
    // Jitter of up to 100 ms each way with reordering and duplicates costs little: the few
    // packets later than the hold play as erased and the timeline holds. Loss applies on the
    // way to the echo number and again on the way back: 20 % each way loses 36 % of the
    // packets, 5 % each way about 10 %. Over the whole call the bars sit a little below what
    // the codec's own concealment gives for such loss with a perfect receiver (loss_bench
    // shows both): the frames after each loss take a while to sound right again. Duplicated,
    // the same paths lose about 4 % and 0.25 % of the packets on each way. The jittered call
    // keeps 0.85-0.9 and 90-95 % of its chunks on a quiet machine; with every core busy (the
    // test command runs two tests at once) a few more packets miss the hold, hence the bars.
    const Case cases[] = {
        {"loss=0,jitter=100,reorder=0.1,dup=0.05,seed=3", false, 0.8, 0.75, 0.85},
        {"loss=0.2,jitter=50,dup=0.05,seed=3", false, 0.55, 0.38, 0.40},
        {"loss=0.05,jitter=50,dup=0.05,seed=3", false, 0.8, 0.70, 0},
        {"loss=0.2,jitter=50,dup=0.05,seed=3", true, 0.8, 0.55, 0.70},
        {"loss=0.05,jitter=50,dup=0.05,seed=3", true, 0.8, 0.8, 0.85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.impair) + (c.duplicated ? " duplicated" : ""));
        std::vector<std::string> args = {"--impair", c.impair};
        if (c.duplicated) args.push_back("--rtp-dup");
        const test::SpeechMatch m = call(args);
        if (kJudgeQuality) {
            EXPECT_GE(bestSecond, c.bestSecond);
            EXPECT_GE(m.correlation, c.correlation);
            if (c.chunks > 0) {
                EXPECT_GE(m.matchingChunks, c.chunks);
            }
        }
        EXPECT_LE(m.peak, clean.peak * 12 / 10);
        std::printf(
            "%s%s: best second %.3f, correlation %.3f, %.0f %% of %zu chunks, peak %d "
            "(clean %d)\n",
            c.impair, c.duplicated ? " duplicated" : "", bestSecond, m.correlation,
            100 * m.matchingChunks, m.chunks, m.peak, clean.peak);
    }
}

}  // namespace
}  // namespace talvo
