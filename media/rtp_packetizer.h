#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "media/rtp_header.h"
#include "media/rtp_settings.h"

namespace talvo {

// What the encoder handed over: a full speech frame, a comfort-noise frame, or nothing.
enum class FrameKind : std::uint8_t { NoTransmit = 0, ComfortNoise = 2, Speech = 10 };

// Collects codec frames into speech packets in a fixed ring of slots, so the send path never
// allocates. Used by the media send thread alone; only a reset may be asked for from another
// thread (the capture opener), and it takes effect at the next frame.
class RtpPacketizer {
  public:
    static constexpr std::size_t kSlotCount = 100;
    // Large enough for the longest packet the settings allow: a 51-byte prefix, 20 frames and
    // the trailing sequence number of the compact layout.
    static constexpr std::size_t kSlotBytes = 256;
    static constexpr std::size_t kHeaderBytes = kRtpHeaderBytes;
    static constexpr std::size_t kFrameBytes = 10;
    static constexpr std::uint32_t kFirstSequence = 1;
    static constexpr std::uint32_t kFirstTimestamp = 909000;
    static constexpr std::array<std::uint8_t, 4> kSsrc{0x19, 0x2A, 0x20, 0x4D};

    RtpPacketizer() { reset(); }

    // Back to the first packet: sequence 1, timestamp 909000, empty ring.
    void reset();
    // Safe from any thread; the send thread resets before its next frame.
    void requestReset() { resetRequested_.store(true, std::memory_order_release); }

    // `frame` holds 10 bytes for Speech, 2 for ComfortNoise, nothing for NoTransmit.
    void addFrame(const std::uint8_t* frame, FrameKind kind, const RtpSettings& settings);
    bool packetReady() const { return readIndex_ != writeIndex_; }
    // The next completed packet; it stays valid until the next addFrame.
    std::span<const std::uint8_t> takePacket();

    std::uint32_t sequence() const { return sequence_; }
    std::uint32_t timestamp() const { return timestamp_; }
    std::uint8_t frameCount() const { return frameCount_; }

  private:
    std::uint8_t* fillingSlot() { return slots_[nextSlot(writeIndex_)].data(); }
    static std::uint8_t nextSlot(std::uint8_t index) {
        return static_cast<std::uint8_t>((index + 1) % kSlotCount);
    }
    void placeBytes(const std::uint8_t* bytes, std::size_t count, const RtpSettings& settings);
    void completePacket(std::size_t payloadBytes, const RtpSettings& settings);

    std::uint8_t frameCount_ = 0;
    std::uint8_t readIndex_ = 0;   // last slot handed out
    std::uint8_t writeIndex_ = 0;  // last slot completed
    std::uint32_t sequence_ = kFirstSequence;
    std::uint32_t timestamp_ = kFirstTimestamp;
    std::array<std::uint8_t, kSlotCount> lengths_{};
    std::array<std::array<std::uint8_t, kSlotBytes>, kSlotCount> slots_{};
    std::atomic<bool> resetRequested_{false};
};

}  // namespace talvo
