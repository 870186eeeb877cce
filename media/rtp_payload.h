#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "media/rtp_settings.h"

namespace talvo {

// Receives the codec frames of played packets, in order: 10-byte speech frames, 2-byte
// comfort-noise frames, and empty frames for the turns of packets that did not arrive in time
// (to be decoded as erased frames, so the codec conceals them). A frame's bytes stay valid
// only during the call.
class FrameSink {
  public:
    virtual void playFrame(std::span<const std::uint8_t> frame) = 0;

  protected:
    ~FrameSink() = default;
};

// The sequence key of a received datagram: in the compact layout its last two bytes (low byte
// first), in the standard layout the RTP sequence number. None when the datagram is too short
// to hold it. Marker tails must already be removed.
std::optional<std::uint16_t> sequenceKey(std::span<const std::uint8_t> datagram, bool compact);

// The RTP timestamp of a standard-layout datagram (read where the sequence key is read, four
// bytes on); none in the compact layout, which carries none, or when too short.
std::optional<std::uint32_t> packetTimestamp(std::span<const std::uint8_t> datagram, bool compact);

// Whether a datagram is a telephone event (a keypad digit of the peer) rather than speech: the
// RTP version bits and a payload type of 96 or 101 (or the call's own), in the standard layout
// whatever the framing. Its 4 bytes of payload are no codec frames, and its sequence number is
// the one the next speech packet carries.
bool isTelephoneEvent(std::span<const std::uint8_t> datagram, const RtpSettings& settings);

// The datagram's length without the marker tail of a duplicate in the standard layout: cut
// only when that leaves whole 10-byte frames behind the header where the whole datagram does
// not (a payload ending in 0xFE 0xFF is left alone).
std::size_t standardLengthWithoutMarkerTail(std::span<const std::uint8_t> datagram,
                                            const RtpSettings& settings);

// The codec frames of a packet: behind the media prefix and, in the standard layout, the
// 12-byte header, without RTP padding; in the compact layout without the trailing sequence
// number. Empty when nothing is left.
std::span<const std::uint8_t> speechPayload(std::span<const std::uint8_t> packet,
                                            const RtpSettings& settings);

// Cuts a payload into 10-byte frames while ten bytes remain, then 2-byte frames while two
// remain (the last byte of an odd remainder is ignored). Returns the number of frames.
std::size_t playFrames(std::span<const std::uint8_t> payload, FrameSink& sink);

}  // namespace talvo
