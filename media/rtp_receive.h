#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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
// Playout goes by sequence number, one turn per packet: a turn whose packet has not arrived
// plays as erased frames, and a packet that arrives after its turn is dropped, so neither loss
// nor delay moves the playout timeline. Turns become due in two ways: when arrivals let the
// buffer hold more than its depth, and when the speaker is about to run dry (keepPlaying).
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
    void clear();
    // Forgets the keys seen and what waits from the previous call; done at each media start.
    void startMedia();

    // Takes one accepted datagram (bytes past 512 are ignored) and hands whatever becomes due
    // for playing to `sink`.
    void receive(std::span<const std::uint8_t> datagram, const RtpSettings& settings,
                 FrameSink& sink);
    // The speaker's clock: while fewer than `lowWater` frames wait in front of the speaker
    // (`queuedFrames` of them now), the next turn plays, erased when its packet is not there.
    // Only once playout has begun; when the turns run further past the newest arrival than
    // the depth (the stream has stopped: hold, call end, or a long outage), the buffer starts
    // afresh with the next arrival instead.
    void keepPlaying(const RtpSettings& settings, FrameSink& sink, std::size_t queuedFrames,
                     std::size_t lowWater);

    const JitterBuffer& jitter() const { return jitter_; }

  private:
    void storeRecords(std::span<const std::uint8_t> datagram, const RtpSettings& settings,
                      FrameSink& sink);
    void playOut(const RtpSettings& settings, FrameSink& sink);
    // Plays the cursor's turn; returns the frames played.
    std::size_t playTurn(const RtpSettings& settings, FrameSink& sink);
    // How many frames the packet missing at the cursor held: from the timestamps around the
    // hole when both are known, else as many as the last packet played.
    std::size_t missingFrames(const RtpSettings& settings) const;
    void restart();

    DuplicateFilter duplicates_;
    JitterBuffer jitter_;
    std::size_t lastFrames_ = 0;
    std::optional<std::uint32_t> nextTimestamp_;  // where the cursor's turn begins
    std::array<std::uint8_t, kMaxDatagram> work_{};
};

}  // namespace talvo
