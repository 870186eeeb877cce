/*
 * Turns one leg's 16-bit samples into RTP datagrams. Gain is applied first, then each block is
 * encoded into one speech frame and handed to the packetizer until a packet is ready. A finished
 * packet goes out as the datagrams prepared for the current settings, followed straight away by
 * any queued telephone event. Ring frames are already encoded, so they skip gain and the encoder
 * and loop through the packetizer.
 */
#include "media/media_send_path.h"

#include "media/gain.h"
#include "media/telephone_event.h"

namespace talvo {

void MediaSendPath::sendSpeech(std::int16_t* samples, std::size_t byteCount, int micGainPercent,
                               const RtpSettings& settings, DatagramSink& sink) {
    applyMicGain(samples, byteCount / 2, micGainPercent);
    sendScaled(samples, byteCount, settings, sink);
}

void MediaSendPath::sendScaled(const std::int16_t* samples, std::size_t byteCount,
                               const RtpSettings& settings, DatagramSink& sink) {
    std::uint8_t frame[kSpeechFrameBytes];
    for (std::size_t block = 0; block < byteCount / kBlockBytes; ++block) {
        encoder_.encodeFrame(samples + block * kFrameSamples, frame);
        packetizer_.addFrame(frame, FrameKind::Speech, settings);
        if (!packetizer_.packetReady()) continue;
        sendPacket(packetizer_.takePacket(), settings, sink);
        // A queued digit goes out only right after a speech packet, so it waits until a packet
        // completes.
        sendPendingDtmf(settings, sink);
    }
}

void MediaSendPath::sendPacket(std::span<const std::uint8_t> packet, const RtpSettings& settings,
                               DatagramSink& sink) {
    datagrams_.prepare(packet, settings);
    for (std::size_t i = 0; i < datagrams_.count(); ++i) sink.sendDatagram(datagrams_.datagram(i));
}

void MediaSendPath::sendPendingDtmf(const RtpSettings& settings, DatagramSink& sink) {
    // Taking and clearing in one step means a digit queued from another thread is sent once, now
    // or after the next packet; -1 means none.
    int event = pendingDtmf_.exchange(-1, std::memory_order_acq_rel);
    if (event == -1) return;
    TelephoneEventBurst burst = buildTelephoneEventBurst(
        event, packetizer_.sequence(), packetizer_.timestamp(), settings.dtmfPayloadType);
    for (std::size_t i = 0; i < burst.count; ++i) sink.sendDatagram(burst.packet(i));
}

void MediaSendPath::sendRingFrames(std::size_t byteCount, std::span<const std::uint8_t> ring,
                                   std::size_t& position, FrameSink* localPlayback,
                                   const RtpSettings& settings, DatagramSink& sink) {
    if (byteCount == 0 || ring.size() < kSpeechFrameBytes) return;
    // One ring frame per started block: one and a half blocks of bytes give two frames.
    for (std::size_t n = (byteCount - 1) / kBlockBytes + 1; n > 0; --n) {
        // The position is kept by the caller between chunks, so the ring frames loop on from where
        // the last chunk stopped.
        if (position + kSpeechFrameBytes >= ring.size()) position = 0;
        auto frame = ring.subspan(position, kSpeechFrameBytes);
        if (localPlayback != nullptr) localPlayback->playFrame(frame);
        packetizer_.addFrame(frame.data(), FrameKind::Speech, settings);
        if (packetizer_.packetReady()) sink.sendDatagram(packetizer_.takePacket());
        position += kSpeechFrameBytes;
    }
}

}  // namespace talvo
