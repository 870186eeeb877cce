/*
 * Reads received media datagrams in both layouts. The functions find the sequence key and
 * timestamp, pick out telephone events, trim marker tails and RTP padding, and cut the remaining
 * payload into codec frames for a FrameSink. They keep no state, and each index is checked against
 * the span's size before it is read.
 */
#include "media/rtp_payload.h"

#include "media/g729_codec.h"
#include "media/rtp_disguise.h"

namespace talvo {
namespace {

// Only the fixed part of the RTP header; speechPayload skips exactly these 12 bytes.
constexpr std::size_t kHeaderBytes = 12;
// The RTP padding flag in the first header byte.
constexpr std::uint8_t kPaddingBit = 0x20;
// A 12-byte header plus the 4-byte event payload.
constexpr std::size_t kEventPacketBytes = 16;

}  // namespace

std::optional<std::uint16_t> sequenceKey(std::span<const std::uint8_t> datagram, bool compact) {
    std::size_t n = datagram.size();
    if (compact) {
        if (n < 2) return std::nullopt;
        // Little-endian: a datagram ending in 0x34 0x12 gives key 0x1234.
        return static_cast<std::uint16_t>(datagram[n - 1] << 8 | datagram[n - 2]);
    }
    if (n < 4) return std::nullopt;
    // Bytes 2 and 3 are the big-endian RTP sequence number.
    return static_cast<std::uint16_t>(datagram[2] << 8 | datagram[3]);
}

std::optional<std::uint32_t> packetTimestamp(std::span<const std::uint8_t> datagram, bool compact) {
    // Bytes 4 to 7, big-endian.
    if (compact || datagram.size() < 8) return std::nullopt;
    return static_cast<std::uint32_t>(datagram[4]) << 24 |
           static_cast<std::uint32_t>(datagram[5]) << 16 |
           static_cast<std::uint32_t>(datagram[6]) << 8 | datagram[7];
}

bool isTelephoneEvent(std::span<const std::uint8_t> datagram, const RtpSettings& settings) {
    // The top two bits must hold RTP version 2.
    if (datagram.size() < kHeaderBytes || (datagram[0] & 0xC0) != 0x80) return false;
    int type = datagram[1] & 0x7F;
    // The marker bit is masked off, and the call's own speech type is never an event, even when it
    // is 96 or 101.
    if (type == settings.payloadType) return false;
    // In the compact layout only a datagram of exactly 16 bytes can be an event.
    if (settings.compact && datagram.size() != kEventPacketBytes) return false;
    return type == 96 || type == 101 || type == settings.dtmfPayloadType;
}

std::size_t standardLengthWithoutMarkerTail(std::span<const std::uint8_t> datagram,
                                            const RtpSettings& settings) {
    const std::size_t header = settings.prefixLength() + kHeaderBytes;
    auto wholeFrames = [header](std::size_t n) {
        return n > header && (n - header) % kSpeechFrameBytes == 0;
    };
    std::size_t cut = lengthWithoutMarkerTail(datagram);
    // The cut is used only when it changes the length, the full length is not already whole
    // frames, and the cut length is. With a 12-byte header, a 52-byte datagram (four frames) stays
    // whole, while a longer one cut to 52 is trimmed.
    if (cut == datagram.size() || wholeFrames(datagram.size()) || !wholeFrames(cut))
        return datagram.size();
    return cut;
}

std::span<const std::uint8_t> speechPayload(std::span<const std::uint8_t> packet,
                                            const RtpSettings& settings) {
    std::size_t start = settings.prefixLength();
    std::size_t end = packet.size();
    if (settings.compact) {
        // The last two bytes are the sequence key, so a packet shorter than the prefix plus two
        // yields no payload.
        if (end < start + 2) return {};
        return packet.subspan(start, end - 2 - start);
    }
    if (end < start + kHeaderBytes) return {};
    if (packet[start] & kPaddingBit) {
        // The last byte counts the padding bytes, itself included; a count beyond the packet
        // yields no payload.
        std::size_t padding = packet[end - 1];
        if (padding > end) return {};
        end -= padding;
    }
    start += kHeaderBytes;
    // Padding that reaches into the header also leaves nothing.
    if (end <= start) return {};
    return packet.subspan(start, end - start);
}

std::size_t playFrames(std::span<const std::uint8_t> payload, FrameSink& sink) {
    std::size_t frames = 0;
    while (payload.size() >= kSidFrameBytes) {
        // Ten bytes are taken while ten remain: a 22-byte payload plays as 10, 10 and 2.
        std::size_t n = payload.size() >= kSpeechFrameBytes ? kSpeechFrameBytes : kSidFrameBytes;
        sink.playFrame(payload.first(n));
        payload = payload.subspan(n);
        ++frames;
    }
    return frames;
}

}  // namespace talvo
