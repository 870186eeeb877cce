#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "media/outgoing_datagrams.h"
#include "media/rtp_packetizer.h"
#include "media/rtp_settings.h"
#include "sim/timer_queue.h"

namespace talvo::sim {

using CodecFrame = std::array<std::uint8_t, 10>;

// The IVR's greeting: three rising tones of a fifth of a second, coded with the phone's own
// G.729 encoder once per process.
const std::vector<CodecFrame>& ivrPromptFrames();
// One 10-ms frame of coded silence, to fill the last packet of the prompt.
const CodecFrame& codedSilenceFrame();

// Plays the greeting to one caller: one packet every packet time, built by the phone's own
// packetizer in the framing and with the disguises the caller uses, then stops.
class IvrPromptPlayer {
  public:
    using Send = std::function<void(const std::uint8_t* data, std::size_t size)>;

    IvrPromptPlayer(TimerQueue& timers, const RtpSettings& settings);
    ~IvrPromptPlayer();
    IvrPromptPlayer(const IvrPromptPlayer&) = delete;
    IvrPromptPlayer& operator=(const IvrPromptPlayer&) = delete;

    // Sends the first packet now and the others on the timer.
    void start(Send send);
    void stop();

  private:
    void sendPacket();

    TimerQueue& timers_;
    RtpSettings settings_;
    // The packetizer's ring is large; it lives on the heap.
    std::unique_ptr<RtpPacketizer> packetizer_;
    OutgoingDatagrams datagrams_;
    Send send_;
    std::size_t nextFrame_ = 0;
    std::optional<TimerQueue::Id> timer_;
};

}  // namespace talvo::sim
