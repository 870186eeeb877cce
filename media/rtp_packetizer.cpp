#include "media/rtp_packetizer.h"

#include <cstring>

namespace talvo {
namespace {

// Where the frames of a packet begin: behind the RTP header, or behind the media prefix.
std::size_t payloadOffset(const RtpSettings& settings) {
    return settings.compact ? settings.prefixLength() : RtpPacketizer::kHeaderBytes;
}

}  // namespace

void RtpPacketizer::reset() {
    resetRequested_.store(false, std::memory_order_relaxed);
    frameCount_ = 0;
    readIndex_ = 0;
    writeIndex_ = 0;
    sequence_ = kFirstSequence;
    timestamp_ = kFirstTimestamp;
}

void RtpPacketizer::addFrame(const std::uint8_t* frame, FrameKind kind,
                             const RtpSettings& settings) {
    if (resetRequested_.load(std::memory_order_acquire)) reset();
    switch (kind) {
        case FrameKind::NoTransmit:
            timestamp_ += 80;
            return;
        case FrameKind::ComfortNoise:
            placeBytes(frame, 2, settings);
            completePacket(kFrameBytes * frameCount_ + 2, settings);
            timestamp_ += 80;
            return;
        case FrameKind::Speech:
            placeBytes(frame, kFrameBytes, settings);
            if (frameCount_ + 1 < settings.frames()) {
                ++frameCount_;
                return;
            }
            completePacket(kFrameBytes * static_cast<std::size_t>(settings.frames()), settings);
            if (!settings.compact)
                timestamp_ += 80u * static_cast<std::uint32_t>(settings.frames());
            return;
    }
}

void RtpPacketizer::placeBytes(const std::uint8_t* bytes, std::size_t count,
                               const RtpSettings& settings) {
    // frameCount stays below the largest frame count, so this lies inside the slot even if
    // the settings changed while the packet was filling.
    std::memcpy(fillingSlot() + payloadOffset(settings) + kFrameBytes * frameCount_, bytes, count);
}

void RtpPacketizer::completePacket(std::size_t payloadBytes, const RtpSettings& settings) {
    std::uint8_t slotIndex = nextSlot(writeIndex_);
    std::uint8_t* slot = slots_[slotIndex].data();
    std::size_t length;
    if (settings.compact) {
        std::size_t prefix = settings.prefixLength();
        std::memcpy(slot, settings.mediaPrefix.data(), prefix);
        slot[prefix + payloadBytes] = static_cast<std::uint8_t>(sequence_);
        slot[prefix + payloadBytes + 1] = static_cast<std::uint8_t>(sequence_ >> 8);
        length = prefix + payloadBytes + 2;
    } else {
        writeRtpHeader(slot, false, settings.payloadType, sequence_, timestamp_, kSsrc);
        length = kHeaderBytes + payloadBytes;
    }
    lengths_[slotIndex] = static_cast<std::uint8_t>(length);
    writeIndex_ = slotIndex;
    // A full ring loses its oldest waiting packet rather than appearing empty.
    if (writeIndex_ == readIndex_) readIndex_ = nextSlot(readIndex_);
    ++sequence_;
    frameCount_ = 0;
}

std::span<const std::uint8_t> RtpPacketizer::takePacket() {
    if (!packetReady()) return {};
    readIndex_ = nextSlot(readIndex_);
    return {slots_[readIndex_].data(), lengths_[readIndex_]};
}

}  // namespace talvo
