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

// A side that sleeps is woken by the other: the consumer at each item published, the producer
// once each time the ring falls below its low water mark (not at every item taken below it).
TEST(SpscRing, WakesTheConsumerAtEachItemAndTheProducerWhenItRunsLow) {
    SpscRing<int, 16> ring;
    WakeSignal consumer, producer;
    ring.wakeConsumerOnPublish(&consumer);
    ring.wakeProducerBelow(3, &producer);

    EXPECT_FALSE(consumer.wait(0));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(ring.push(i));
    EXPECT_TRUE(consumer.wait(0));
    int v = 0;
    ASSERT_TRUE(ring.pop(v));  // 4 left
    ASSERT_TRUE(ring.pop(v));  // 3 left
    EXPECT_FALSE(producer.wait(0)) << "not below the mark yet";
    ASSERT_TRUE(ring.pop(v));  // 2 left: below
    EXPECT_TRUE(producer.wait(0));
    ASSERT_TRUE(ring.pop(v));  // 1 left: still below, no new fall
    EXPECT_FALSE(producer.wait(0));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ring.push(i));  // 4
    ASSERT_TRUE(ring.pop(v));                               // 3
    ASSERT_TRUE(ring.pop(v));                               // 2: below again
    EXPECT_TRUE(producer.wait(0));
}

}  // namespace
}  // namespace talvo
