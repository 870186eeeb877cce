#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "records/record_files.h"

// Cuts a byte stream (a TCP connection) into framed messages: each is a 4-byte header of type
// and length, then exactly `length` bytes. Receives may split a message or carry several;
// bytes are kept until their message is whole. Nothing is lost or read past.
namespace talvo {

class FrameAssembler {
  public:
    // Adds received bytes.
    void feed(const std::uint8_t* data, std::size_t size);
    // The next whole message, header included; nullopt until one has arrived.
    std::optional<Bytes> next();
    // Bytes of a message not yet whole.
    std::size_t pending() const { return buffer_.size() - start_; }
    void clear();

  private:
    Bytes buffer_;
    std::size_t start_ = 0;  // where the next message begins in `buffer_`
};

}  // namespace talvo
