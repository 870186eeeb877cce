#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sip/wire_transform.h"

// The switch's half of the wire transform, for the substitute operator: reading what the
// phone sends and encoding texts so that the phone's receiving rule yields them exactly.
namespace talvo {

// Undoes the phone's sending transform: xor mode un-xors and drops the random prefix;
// additive mode drops the prefix and subtracts the key (the plain inverse of the phone's
// addition). The suffix and the random padding cannot be told apart from the text, so they
// stay at the end of `out`; readers rely on the text's own framing (the blank line after the
// headers and Content-Length). Without a prefix `out` is the datagram unchanged.
void operatorUnwrap(const WireSettings& settings, const std::uint8_t* data, std::size_t n,
                    std::vector<std::uint8_t>& out);

// Replaces `out` with the datagram the switch sends so that the phone's unwrapReceived()
// turns it back into the `n` bytes of `text`; no padding is added. Xor mode draws its P
// prefix bytes (1..135) from rand15().
//
// Additive mode cannot carry a 0xFF byte at a position whose key byte is non-zero: the
// phone's rule has no datagram byte that decodes to it (the byte arrives as 0x00). Such a
// text is still encoded, but the result is false so that callers can keep those bytes out.
bool operatorWrap(const WireSettings& settings, const std::uint8_t* text, std::size_t n,
                  std::vector<std::uint8_t>& out);

}  // namespace talvo
