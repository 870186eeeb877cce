// Media datagrams arrive from the peer's address, which anyone can spoof: the whole receive
// path (marker tails, relaid records, duplicate filter, jitter buffer, playout framing and the
// decoder) under options drawn from the input.
//
// Input: options (3 bytes), then datagrams, each as a 2-byte length and its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "media/audio_block.h"
#include "media/frame_player.h"
#include "media/g729_codec.h"
#include "media/rtp_disguise.h"
#include "media/rtp_receive.h"

namespace {

using namespace talvo;

class CheckedPlayer final : public FrameSink {
  public:
    explicit CheckedPlayer(FramePlayer& player) : player_(player) {}
    void playFrame(std::span<const std::uint8_t> frame) override {
        if (frame.size() != kSpeechFrameBytes && frame.size() != kSidFrameBytes && !frame.empty())
            std::abort();
        player_.playFrame(frame);
    }

  private:
    FramePlayer& player_;
};

RtpSettings settingsFrom(const std::uint8_t* data) {
    RtpSettings s;
    s.compact = data[0] & 1;
    s.rtpDup = data[0] & 2;
    s.rtpRand = data[0] & 4;
    s.framesPerPacket = data[0] >> 3;
    s.mediaPrefixLength = data[1] % 64;
    s.jitterDepth = data[2];
    return s;
}

void checkDisguiseReaders(std::span<const std::uint8_t> datagram) {
    if (lengthWithoutMarkerTail(datagram) > datagram.size()) std::abort();
    std::uint8_t packet[kMaxRelaidPacket];
    if (restoreRelaidPacket(datagram, packet) > kMaxRelaidPacket) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RtpReceiver receiver;
    static PlayoutRing playout;
    if (size < 3) return 0;
    RtpSettings settings = settingsFrom(data);
    receiver.clear();
    receiver.startMedia();
    playout.clear();
    G729Decoder decoder;
    FramePlayer player(decoder, playout);
    CheckedPlayer checked(player);

    std::size_t at = 3;
    while (at + 2 <= size) {
        std::size_t length = (static_cast<std::size_t>(data[at]) << 8 | data[at + 1]) % 600;
        at += 2;
        if (length > size - at) length = size - at;
        std::span<const std::uint8_t> datagram(data + at, length);
        at += length;
        checkDisguiseReaders(datagram);
        receiver.receive(datagram, settings, checked);
        if (receiver.jitter().buffered() >= JitterBuffer::kEntries) std::abort();
        while (playout.readSlot() != nullptr) playout.release();
    }
    return 0;
}
