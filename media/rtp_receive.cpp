#include "media/rtp_receive.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "media/rtp_disguise.h"

namespace talvo {

bool acceptMediaDatagram(const ReceiveGate& gate, std::uint32_t senderAddress, std::size_t length) {
    return gate.mediaActive && !gate.onHold && length > 0 &&
           senderAddress == gate.destination.address;
}

void RtpReceiver::receive(std::span<const std::uint8_t> datagram, const RtpSettings& settings,
                          FrameSink& sink) {
    datagram = datagram.first(std::min(datagram.size(), kMaxDatagram));
    // Only a datagram ending in 0xFE 0xFF has a tail to lose.
    if (settings.compact && settings.rtpDup) {
        datagram = datagram.first(lengthWithoutMarkerTail(datagram));
    }
    auto key = sequenceKey(datagram, settings.compact);
    if (!key || duplicates_.seen(*key)) return;
    if (settings.rtpRand) {
        storeRecords(datagram, settings, sink);
        return;
    }
    jitter_.store(datagram, *key);
    playOut(settings, sink);
}

// A relaid datagram holds records of a length byte and that many bytes, the first length byte
// swapped with byte 2. A zero length or the end of the datagram ends them; a record that would
// run past the end is not taken, nor one too short to carry a key.
void RtpReceiver::storeRecords(std::span<const std::uint8_t> datagram, const RtpSettings& settings,
                               FrameSink& sink) {
    std::size_t n = datagram.size();
    std::memcpy(work_.data(), datagram.data(), n);
    if (n >= 3) std::swap(work_[0], work_[2]);
    std::size_t stored = 0;
    std::size_t at = 0;
    while (at < n && work_[at] != 0) {
        std::size_t length = work_[at];
        if (length > n - at - 1) break;
        std::span<const std::uint8_t> record(work_.data() + at + 1, length);
        if (auto key = sequenceKey(record, true)) {
            jitter_.store(record, *key);
            ++stored;
        }
        at += 1 + length;
    }
    for (std::size_t i = 0; i < stored; ++i) playOut(settings, sink);
}

void RtpReceiver::playOut(const RtpSettings& settings, FrameSink& sink) {
    for (std::size_t due = jitter_.due(settings.jitterDepth); due > 0; --due) {
        playFrames(speechPayload(jitter_.takeOldest().bytes(), settings), sink);
    }
}

}  // namespace talvo
