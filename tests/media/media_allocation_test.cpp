// Counts heap allocations on the media path in steady state. The whole test binary gets these
// replacements of the global allocation functions, but they count only on a thread that has
// switched counting on, so every other test is unaffected.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <new>

#include "media/audio_block.h"
#include "media/frame_player.h"
#include "media/media_send_path.h"
#include "media/rtp_receive.h"
#include "platform/win_rand.h"

namespace {

// Per-thread, so allocations on threads that never switched counting on, such as the test
// framework's own, are not counted.
thread_local bool countingHere = false;
thread_local std::size_t allocationsHere = 0;

// Counts before allocating. A zero-byte request takes one byte so each call still returns a
// distinct non-null pointer, and failure throws as operator new must.
void* allocate(std::size_t size) {
    if (countingHere) ++allocationsHere;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

// Same count for the nothrow forms, which return null on failure instead of throwing.
void* allocateNoThrow(std::size_t size) noexcept {
    if (countingHere) ++allocationsHere;
    return std::malloc(size == 0 ? 1 : size);
}

// Counts the allocations made on this thread while it lives.
class AllocationCount {
  public:
    // Resets the count before switching it on, so each scope starts from zero. Scopes on one
    // thread must not nest, since an inner destructor switches counting off for the outer one too.
    AllocationCount() {
        allocationsHere = 0;
        countingHere = true;
    }
    ~AllocationCount() { countingHere = false; }
    std::size_t value() const { return allocationsHere; }
};

}  // namespace

// Every new form goes through malloc and every delete form through free, so memory from any form
// can be released by any other.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateNoThrow(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace talvo {
namespace {

// The send path's datagrams go straight into the receive path, as if the peer echoed them.
class Loopback final : public DatagramSink {
  public:
    Loopback(RtpReceiver& receiver, FrameSink& player, const RtpSettings& settings)
        : receiver_(receiver), player_(player), settings_(settings) {}
    // Delivers synchronously: the receive path and the player run inside sendSpeech, so their
    // allocations fall in the same counted scope.
    void sendDatagram(std::span<const std::uint8_t> datagram) override {
        receiver_.receive(datagram, settings_, player_);
        ++sent;
    }
    std::size_t sent = 0;

  private:
    RtpReceiver& receiver_;
    FrameSink& player_;
    const RtpSettings& settings_;
};

// Holds the whole send and receive chain in one object, which the test builds with make_unique
// before counting starts.
struct Pipeline {
    G729Encoder encoder;
    G729Decoder decoder;
    RtpPacketizer packetizer;
    MediaSendPath sender{encoder, packetizer};
    RtpReceiver receiver;
    PlayoutRing playout;
    FramePlayer player{decoder, playout};
    CaptureBlock capture;
    std::size_t played = 0;

    // Each chunk continues a 300 Hz tone, its time index advancing 400 samples per chunk. Every
    // seventh chunk also queues a key, and the playout ring is drained after each send.
    void runChunks(int chunks, const RtpSettings& settings, Loopback& loop) {
        for (int c = 0; c < chunks; ++c) {
            for (std::size_t i = 0; i < capture.samples.size(); ++i) {
                double t = static_cast<double>(c * 400 + static_cast<int>(i)) / 8000.0;
                capture.samples[i] =
                    static_cast<std::int16_t>(5000 * std::sin(2 * 3.14159 * 300 * t));
            }
            capture.byteCount = CaptureBlock::kMaxBytes;
            if (c % 7 == 0) sender.queueDtmf(c % 12, true);
            sender.sendSpeech(capture.samples.data(), capture.byteCount, 120, settings, loop);
            while (PlayoutBlock* b = playout.readSlot()) {
                // A frame is 160 bytes, so this counts 10 ms frames played.
                played += b->byteCount / 160;
                playout.release();
            }
        }
    }
};

TEST(MediaAllocation, SteadyStateSendAndReceiveAllocateNothing) {
    struct Case {
        bool compact;
        bool rand;
        bool dup;
        std::size_t prefix;
    };
    for (Case c : {Case{false, false, false, 0}, Case{true, true, true, 3},
                   Case{true, false, true, 0}, Case{false, true, false, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.compact << c.rand << c.dup);
        auto pipeline = std::make_unique<Pipeline>();
        RtpSettings settings;
        settings.compact = c.compact;
        settings.rtpRand = c.rand;
        settings.rtpDup = c.dup;
        settings.mediaPrefixLength = c.prefix;
        settings.jitterDepth = 2;
        Loopback loop(pipeline->receiver, pipeline->player, settings);
        // A fixed seed keeps the random relaying the same on every run.
        seedRand15(1);
        // Twenty warm-up chunks let buffers and queues reach their steady size before anything is
        // counted.
        pipeline->runChunks(20, settings, loop);

        std::size_t before = loop.sent;
        std::size_t allocations;
        {
            AllocationCount count;
            pipeline->runChunks(200, settings, loop);
            allocations = count.value();
        }
        EXPECT_EQ(allocations, 0u);
        EXPECT_GE(loop.sent - before, 250u);  // 1000 frames in packets of four, and bursts
        EXPECT_GT(pipeline->played, 0u);
    }
}

// Guards the test above, since a counter that never counted would also give zero there; here one
// single and one array new must give 2.
TEST(MediaAllocation, TheCounterSeesAllocations) {
    std::size_t allocations;
    {
        AllocationCount count;
        auto p = std::make_unique<int>(3);
        auto q = std::make_unique<int[]>(4);
        allocations = count.value();
    }
    EXPECT_EQ(allocations, 2u);
}

}  // namespace
}  // namespace talvo
