#include "media/rtp_receive.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "media/g729_codec.h"
#include "media/rtp_disguise.h"

namespace talvo {

bool acceptMediaDatagram(const ReceiveGate& gate, std::uint32_t senderAddress, std::size_t length) {
    return gate.mediaActive && !gate.onHold && length > 0 &&
           senderAddress == gate.destination.address;
}

void RtpReceiver::restart() {
    jitter_.clear();
    lastFrames_ = 0;
    nextTimestamp_.reset();
}

void RtpReceiver::clear() {
    restart();
}

void RtpReceiver::startMedia() {
    duplicates_.clear();
    restart();
}

void RtpReceiver::receive(std::span<const std::uint8_t> datagram, const RtpSettings& settings,
                          FrameSink& sink) {
    datagram = datagram.first(std::min(datagram.size(), kMaxDatagram));
    // A peer's keypad digit is no speech: decoded, its payload would sound as loud noise and
    // throw the codec off for the frames after it; and the speech packet after it, which
    // carries the same sequence number, would be taken for its duplicate.
    if (!settings.rtpRand && isTelephoneEvent(datagram, settings)) return;
    // Only a datagram ending in 0xFE 0xFF has a tail to lose. In the standard layout too: left
    // on, its bytes would be decoded as a comfort-noise frame (a loud one).
    if (settings.compact && settings.rtpDup) {
        datagram = datagram.first(lengthWithoutMarkerTail(datagram));
    } else if (settings.rtpDup) {
        datagram = datagram.first(standardLengthWithoutMarkerTail(datagram, settings));
    }
    // A relaid standard datagram ends in speech bytes, not in a sequence number: its records'
    // own headers name their packets, and the duplicates are found among those.
    if (settings.rtpRand && !settings.compact) {
        storeRecords(datagram, settings, sink);
        return;
    }
    auto key = sequenceKey(datagram, settings.compact);
    if (!key || duplicates_.seen(*key)) return;
    if (settings.rtpRand) {
        storeRecords(datagram, settings, sink);
        return;
    }
    jitter_.store(datagram, *key, packetTimestamp(datagram, settings.compact));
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
    std::size_t at = 0;
    while (at < n && work_[at] != 0) {
        std::size_t length = work_[at];
        if (length > n - at - 1) break;
        std::span<const std::uint8_t> record(work_.data() + at + 1, length);
        // A record is a packet of the active layout: a standard one carries its sequence
        // number and timestamp in its RTP header (its last bytes are speech); a compact one
        // ends with its sequence number.
        auto key = sequenceKey(record, settings.compact);
        if (key && (settings.compact || !duplicates_.seen(*key)))
            jitter_.store(record, *key, packetTimestamp(record, settings.compact));
        at += 1 + length;
    }
    playOut(settings, sink);
}

void RtpReceiver::playOut(const RtpSettings& settings, FrameSink& sink) {
    for (std::size_t due = jitter_.due(settings.jitterDepth); due > 0; --due)
        playTurn(settings, sink);
}

void RtpReceiver::keepPlaying(const RtpSettings& settings, FrameSink& sink,
                              std::size_t queuedFrames, std::size_t lowWater) {
    if (!jitter_.playing()) return;
    const std::size_t hold = std::min<std::size_t>(settings.jitterDepth, JitterBuffer::kMaxDepth);
    const std::size_t maxOverrun = std::max<std::size_t>(hold, 2);
    while (queuedFrames < lowWater) {
        if (jitter_.overrun() >= maxOverrun) {
            restart();
            return;
        }
        queuedFrames += playTurn(settings, sink);
    }
}

std::size_t RtpReceiver::missingFrames(const RtpSettings& settings) const {
    std::size_t frames =
        lastFrames_ > 0 ? lastFrames_ : static_cast<std::size_t>(settings.frames());
    const JitterBuffer::Entry* later = jitter_.nextWaiting();
    if (!nextTimestamp_ || later == nullptr || !later->timestamp) return frames;
    auto turns = static_cast<std::uint16_t>(later->key - jitter_.nextKey());
    auto gap = static_cast<std::int32_t>(*later->timestamp - *nextTimestamp_);
    if (turns == 0 || gap <= 0) return frames;
    auto perTurn = static_cast<std::size_t>(gap) / kFrameSamples / turns;
    if (perTurn >= 1 && perTurn <= static_cast<std::size_t>(RtpSettings::kMaxFrames))
        frames = perTurn;
    return frames;
}

std::size_t RtpReceiver::playTurn(const RtpSettings& settings, FrameSink& sink) {
    std::size_t erased = missingFrames(settings);
    const JitterBuffer::Entry* packet = jitter_.takeNext();
    if (packet == nullptr) {
        for (std::size_t i = 0; i < erased; ++i) sink.playFrame({});
        if (nextTimestamp_) *nextTimestamp_ += static_cast<std::uint32_t>(erased * kFrameSamples);
        return erased;
    }
    std::size_t frames = playFrames(speechPayload(packet->bytes(), settings), sink);
    if (frames > 0) lastFrames_ = frames;
    if (packet->timestamp)
        nextTimestamp_ = *packet->timestamp + static_cast<std::uint32_t>(frames * kFrameSamples);
    return frames;
}

}  // namespace talvo
