#include "media/echo_canceller.h"

#include <gtest/gtest.h>

#include "media/synthetic_echo.h"

namespace talvo {
namespace {

constexpr std::size_t kRate = 8000;

// The figure itself (tens of dB) is the benchmark's; here only a bound no working canceller
// misses and no broken one meets.
TEST(EchoCanceller, RemovesMostOfTheEchoOfAFarEndTalker) {
    EchoCanceller canceller;
    ASSERT_TRUE(canceller.ready());
    EchoScene scene = makeEchoScene(4.0);
    std::vector<std::int16_t> out = cancelEcho(canceller, scene, 0);
    EXPECT_GT(energyReductionDb(scene.microphone, out, 2 * kRate, 4 * kRate), 10.0);
}

// Silencing the microphone would also remove the echo; the near-end talker must come through.
TEST(EchoCanceller, LetsTheNearEndTalkerThroughWhenTheFarEndIsQuiet) {
    EchoCanceller canceller;
    EchoScene scene = makeEchoScene(4.0, 7);
    EchoScene nearOnly;
    nearOnly.microphone = scene.farEnd;  // speech at the microphone, nothing played
    nearOnly.farEnd.assign(scene.farEnd.size(), 0);
    std::vector<std::int16_t> out = cancelEcho(canceller, nearOnly, 0);
    EXPECT_LT(energyReductionDb(nearOnly.microphone, out, 2 * kRate, 4 * kRate), 6.0);
}

TEST(EchoCanceller, StartsAfreshAfterAReset) {
    EchoCanceller canceller;
    EchoScene scene = makeEchoScene(4.0);
    cancelEcho(canceller, scene, 0);
    canceller.reset();
    std::vector<std::int16_t> again = cancelEcho(canceller, scene, 0);
    EchoCanceller fresh;
    EXPECT_EQ(again, cancelEcho(fresh, scene, 0));
}

}  // namespace
}  // namespace talvo
