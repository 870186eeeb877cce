#include "services/frame_assembler.h"

#include "services/service_framing.h"

namespace talvo {

void FrameAssembler::feed(const std::uint8_t* data, std::size_t size) {
    // Drop what was handed out before growing, so the buffer holds at most one partial
    // message plus what has just arrived.
    if (start_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

std::optional<Bytes> FrameAssembler::next() {
    auto header = readFrameHeader(buffer_.data() + start_, pending());
    if (!header) return std::nullopt;
    std::size_t whole = kFrameHeaderSize + header->length;
    if (pending() < whole) return std::nullopt;
    auto from = buffer_.begin() + static_cast<std::ptrdiff_t>(start_);
    Bytes message(from, from + static_cast<std::ptrdiff_t>(whole));
    start_ += whole;
    return message;
}

void FrameAssembler::clear() {
    buffer_.clear();
    start_ = 0;
}

}  // namespace talvo
