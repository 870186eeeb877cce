#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The disguise every datagram to the switch and the service directory wears, and its undoing
// on datagrams from the switch. Two forms exist, both active only while a prefix is set:
//
//   additive:  prefix | message + key (byte-wise, mod 256) | suffix | random padding
//   xor:       P random bytes | message xor those bytes (repeating) | random padding
//
// The receiving rule of the additive form is not the plain inverse of the sending rule (a
// difference below zero loses one more), because the switch encodes its own texts to match
// that rule; the operator side of both directions lives with the substitute operator.
namespace talvo {

// A read-only view of the service record's wire settings; the pointed-to bytes must outlive
// every call that takes the view.
struct WireSettings {
    const std::uint8_t* prefix = nullptr;
    std::size_t prefixLength = 0;
    const std::uint8_t* suffix = nullptr;
    std::size_t suffixLength = 0;
    const std::uint8_t* key = nullptr;
    std::size_t keyLength = 0;
    bool xorMode = false;

    // The transform is in force only while a prefix of at least one byte is set.
    bool active() const { return prefixLength > 0; }
};

// Datagrams never grow to this length through padding.
inline constexpr std::size_t kPaddingCeiling = 1150;

// Replaces `out` with the datagram to send for the `n` bytes of `msg`. Without a prefix the
// datagram is the message itself. Draws from rand15() in this order: the xor prefix bytes,
// the padding count, the padding bytes.
void wrapForSend(const WireSettings& settings, const std::uint8_t* msg, std::size_t n,
                 std::vector<std::uint8_t>& out);

// Undoes the transform on a received datagram in place and returns the length of the text
// now at the start of `data` (0 when the datagram is shorter than its prefix and suffix).
// Without a prefix the datagram is left as it is. Xor-mode padding stays at the end of the
// text. The caller terminates the text.
std::size_t unwrapReceived(const WireSettings& settings, std::uint8_t* data, std::size_t n);

}  // namespace talvo
