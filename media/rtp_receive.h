#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "media/duplicate_filter.h"
#include "media/jitter_buffer.h"
#include "media/rtp_payload.h"
#include "media/rtp_settings.h"
#include "platform/ipv4.h"

// The receive half of the media path, without the socket:
//
//   datagram -> marker tail off -> sequence key -> duplicate filter
//            -> (relaid records) -> jitter buffer -> playout -> codec frames
//
// Every read is bounded by the datagram's length, whatever it holds.
namespace talvo {

// What decides whether a received datagram is media for the current call.
struct ReceiveGate {
    bool mediaActive = false;
    bool onHold = false;
    Ipv4Endpoint destination{};  // the peer's media address; its port is not compared
};

// True when a datagram of `length` bytes from `senderAddress` belongs to the call.
bool acceptMediaDatagram(const ReceiveGate& gate, std::uint32_t senderAddress, std::size_t length);

class RtpReceiver {
  public:
    static constexpr std::size_t kMaxDatagram = 512;

    // Empties the jitter buffer; done when the receive thread starts.
    void clear() { jitter_.clear(); }
    // Forgets the keys seen; done at each media start.
    void startMedia() { duplicates_.clear(); }

    // Takes one accepted datagram (bytes past 512 are ignored) and hands whatever becomes due
    // for playing to `sink`.
    void receive(std::span<const std::uint8_t> datagram, const RtpSettings& settings,
                 FrameSink& sink);

    const JitterBuffer& jitter() const { return jitter_; }

  private:
    void storeRecords(std::span<const std::uint8_t> datagram, const RtpSettings& settings,
                      FrameSink& sink);
    void playOut(const RtpSettings& settings, FrameSink& sink);

    DuplicateFilter duplicates_;
    JitterBuffer jitter_;
    std::array<std::uint8_t, kMaxDatagram> work_{};
};

}  // namespace talvo
