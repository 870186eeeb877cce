#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "media/datagram_sink.h"
#include "media/g729_codec.h"
#include "media/outgoing_datagrams.h"
#include "media/rtp_packetizer.h"
#include "media/rtp_payload.h"
#include "media/rtp_settings.h"

// The send half of the media path, without the socket and the thread:
//
//   captured chunk -> gain (in place) -> 10-ms blocks -> encoder -> packetizer
//                  -> datagrams (relaid / duplicated) -> sink, then a pending key's burst
//
// Used by the media send thread alone, except queueDtmf, which the keypad calls.
namespace talvo {

class MediaSendPath {
  public:
    static constexpr std::size_t kBlockBytes = kFrameSamples * 2;

    MediaSendPath(G729Encoder& encoder, RtpPacketizer& packetizer)
        : encoder_(encoder), packetizer_(packetizer) {}

    // A key pressed during a call (0-9, 10 "*", 11 "#"); outside a call any pending key is
    // forgotten. A key pressed before the previous burst went out replaces it.
    void queueDtmf(int event, bool mediaActive) {
        pendingDtmf_.store(mediaActive ? event : -1, std::memory_order_release);
    }
    int pendingDtmfEvent() const { return pendingDtmf_.load(std::memory_order_acquire); }

    // One captured chunk of `byteCount` bytes during a call. Every whole 160-byte block is
    // encoded; a shorter remainder, and a chunk shorter than one block, are dropped.
    void sendSpeech(std::int16_t* samples, std::size_t byteCount, int micGainPercent,
                    const RtpSettings& settings, DatagramSink& sink);
    // The same for sound already scaled (a conference's mix): every whole block is encoded as
    // it stands.
    void sendScaled(const std::int16_t* samples, std::size_t byteCount, const RtpSettings& settings,
                    DatagramSink& sink);

    // While a caller rings: for a chunk of `byteCount` bytes, one ring frame per started 10 ms,
    // taken from `ring` at `position` (kept by the caller across chunks and calls), sent in
    // packets as they complete, plainly. With `localPlayback` the frames are also played here.
    void sendRingFrames(std::size_t byteCount, std::span<const std::uint8_t> ring,
                        std::size_t& position, FrameSink* localPlayback,
                        const RtpSettings& settings, DatagramSink& sink);

  private:
    void sendPacket(std::span<const std::uint8_t> packet, const RtpSettings& settings,
                    DatagramSink& sink);
    void sendPendingDtmf(const RtpSettings& settings, DatagramSink& sink);

    G729Encoder& encoder_;
    RtpPacketizer& packetizer_;
    OutgoingDatagrams datagrams_;
    std::atomic<int> pendingDtmf_{-1};
};

}  // namespace talvo
