#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Requests to the service directory. They borrow the STUN message shape but disguise it: the
// message type and the transaction identifier are random, the attributes are scrambled with
// the header, and random-length filler follows. Every random value comes from rand15(), in
// the order the functions below draw them; the caller draws the server index (rand15() modulo
// the server count) before building the request, so that draw precedes all of these.
namespace talvo {

inline constexpr std::size_t kMode1HeaderSize = 20;
inline constexpr std::size_t kMode2HeaderSize = 4;

// Mode 1 (20-byte header): 55 bytes when the switch is not known, else 28. With
// `appendTrailing` (the request is about to go out), rand15() % 50 filler bytes follow.
std::vector<std::uint8_t> buildMode1Request(bool switchKnown, bool appendTrailing);

// Mode 2 (4-byte header): 26 bytes when the switch is not known, else 4. With
// `appendTrailing`, rand15() % 100 filler bytes follow.
std::vector<std::uint8_t> buildMode2Request(bool switchKnown, bool appendTrailing);

// Exclusive-ors every byte from position `keyLength` on with the header byte at its position
// modulo `keyLength`. The header is the key and stays as it is, so the same call undoes it.
void scramble(std::uint8_t* data, std::size_t n, std::size_t keyLength);

}  // namespace talvo
