#include "media/spsc_ring.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <thread>

#include "media/audio_block.h"

namespace talvo {
namespace {

TEST(SpscRing, RefusesWhenFullAndGivesBackInOrder) {
    SpscRing<int, 4> ring;
    EXPECT_TRUE(ring.empty());
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(ring.push(i));
    EXPECT_FALSE(ring.push(99));
    EXPECT_EQ(ring.writeSlot(), nullptr);
    EXPECT_EQ(ring.size(), 4u);
    int v = -1;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(ring.pop(v));
        EXPECT_EQ(v, i);
    }
    EXPECT_FALSE(ring.pop(v));
    EXPECT_EQ(ring.readSlot(), nullptr);
    // Indices run on past the capacity.
    for (int round = 0; round < 10; ++round) {
        EXPECT_TRUE(ring.push(round));
        ASSERT_TRUE(ring.pop(v));
        EXPECT_EQ(v, round);
    }
}

// The producer fills each block in place and publishes it; the consumer must see every block
// whole, in order, none twice and none lost.
TEST(SpscRing, BlocksCrossBetweenTwoThreadsWhole) {
    using Block = AudioBlock<80>;
    static SpscRing<Block, 64> ring;
    ring.clear();
    constexpr std::uint32_t kBlocks = 200000;
    std::thread producer([] {
        for (std::uint32_t n = 0; n < kBlocks;) {
            Block* b = ring.writeSlot();
            if (b == nullptr) {
                std::this_thread::yield();
                continue;
            }
            b->byteCount = n;
            b->samples.fill(static_cast<std::int16_t>(n * 7));
            ring.publish();
            ++n;
        }
    });
    std::uint32_t received = 0;
    bool intact = true;
    while (received < kBlocks) {
        Block* b = ring.readSlot();
        if (b == nullptr) {
            std::this_thread::yield();
            continue;
        }
        intact = intact && b->byteCount == received;
        for (auto s : b->samples) intact = intact && s == static_cast<std::int16_t>(received * 7);
        ring.release();
        ++received;
    }
    producer.join();
    EXPECT_TRUE(intact);
    EXPECT_TRUE(ring.empty());
}

}  // namespace
}  // namespace talvo
