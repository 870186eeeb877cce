#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace talvo {

inline constexpr std::size_t kRtpHeaderBytes = 12;

// Writes the 12-byte RTP header (version 2, no padding, extension or CSRC) at `at`, big-endian.
// Only the low 7 bits of `payloadType` and the low 16 of `sequence` are sent.
inline void writeRtpHeader(std::uint8_t* at, bool marker, int payloadType, std::uint32_t sequence,
                           std::uint32_t timestamp, const std::array<std::uint8_t, 4>& ssrc) {
    at[0] = 0x80;
    at[1] = static_cast<std::uint8_t>((marker ? 0x80 : 0x00) | (payloadType & 0x7F));
    at[2] = static_cast<std::uint8_t>(sequence >> 8);
    at[3] = static_cast<std::uint8_t>(sequence);
    at[4] = static_cast<std::uint8_t>(timestamp >> 24);
    at[5] = static_cast<std::uint8_t>(timestamp >> 16);
    at[6] = static_cast<std::uint8_t>(timestamp >> 8);
    at[7] = static_cast<std::uint8_t>(timestamp);
    std::memcpy(at + 8, ssrc.data(), ssrc.size());
}

}  // namespace talvo
