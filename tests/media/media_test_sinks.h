#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "media/datagram_sink.h"
#include "media/rtp_payload.h"

namespace talvo::test {

using Bytes = std::vector<std::uint8_t>;

// Keeps every frame the receive path plays.
class RecordingFrameSink final : public FrameSink {
  public:
    void playFrame(std::span<const std::uint8_t> frame) override {
        frames.emplace_back(frame.begin(), frame.end());
    }
    std::vector<Bytes> frames;
};

// Keeps every datagram the send path sends.
class RecordingDatagramSink final : public DatagramSink {
  public:
    void sendDatagram(std::span<const std::uint8_t> datagram) override {
        datagrams.emplace_back(datagram.begin(), datagram.end());
    }
    std::vector<Bytes> datagrams;
};

// A frame whose ten bytes all tell which frame it is.
inline Bytes numberedFrame(int n) {
    return Bytes(10, static_cast<std::uint8_t>(n));
}

}  // namespace talvo::test
