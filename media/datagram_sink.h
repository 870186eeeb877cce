#pragma once

#include <cstdint>
#include <span>

namespace talvo {

// Where the send path puts each datagram for the peer (the media socket, in the program).
// The bytes stay valid only during the call.
class DatagramSink {
  public:
    virtual void sendDatagram(std::span<const std::uint8_t> datagram) = 0;

  protected:
    ~DatagramSink() = default;
};

}  // namespace talvo
