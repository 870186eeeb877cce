/*
 * Checks that applyMicGain scales samples in place by a percentage, rounding halves away from zero
 * and clamping to -32767..32767, first one sample at a time and then across a whole block.
 */
#include "media/gain.h"

#include <gtest/gtest.h>

#include <array>

namespace talvo {
namespace {

TEST(MicGain, ClampsAndRoundsHalvesAwayFromZero) {
    struct Case {
        std::int16_t sample;
        int percent;
        std::int16_t expected;
    };
    // -32768 comes back as -32767 even at 100%. Halves round outward: 3 at 50% is 1.5, giving 2,
    // and 7 at 250% is 17.5, giving 18.
    const Case cases[] = {
        {1000, 100, 1000},
        {32767, 100, 32767},
        {-32768, 100, -32767},
        {-32767, 100, -32767},
        {20000, 200, 32767},
        {-20000, 200, -32767},
        {16384, 200, 32767},
        {16383, 200, 32766},
        {-16384, 200, -32767},
        {3, 50, 2},
        {-3, 50, -2},
        {5, 50, 3},
        {1, 50, 1},
        {-1, 50, -1},
        {1, 49, 0},
        {-1, 49, 0},
        {12345, 0, 0},
        {1000, 150, 1500},
        {333, 33, 110},
        {-333, 33, -110},
        {7, 250, 18},
        {-7, 250, -18},
        {32767, 101, 32767},
        {-32767, 101, -32767},
    };
    for (const Case& c : cases) {
        std::array<std::int16_t, 1> s{c.sample};
        applyMicGain(s.data(), 1, c.percent);
        EXPECT_EQ(s[0], c.expected) << c.sample << " at " << c.percent << "%";
    }
}

TEST(MicGain, ScalesAWholeBlockInPlace) {
    std::array<std::int16_t, 80> block{};
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::int16_t>(i * 400);
    // At 300% sample i becomes i*1200, clamped to 32767 from i = 28 (33600) onward.
    applyMicGain(block.data(), block.size(), 300);
    for (std::size_t i = 0; i < block.size(); ++i) {
        EXPECT_EQ(block[i], std::min<int>(static_cast<int>(i) * 1200, 32767)) << i;
    }
}

}  // namespace
}  // namespace talvo
