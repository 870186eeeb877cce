#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The two disguises the operator can switch on for media datagrams.
//
// Relaying (`RTP_Rand`) turns a packet p of length L into a datagram of random length: its
// first L - 2 bytes become a record whose length byte sits at offset 2 (the receiver swaps it
// to the front), a zero ends the records, and p's last two bytes close the datagram:
//
//   p[1] p[0] L-2 p[2..L-3] 0 p[L-1] filler... p[L-2] p[L-1]
//
// Duplication (`RTP_Dup`) sends a datagram twice, the second copy followed by a marker tail
// of 2 to 4 bytes counting up to 0xFF.
namespace talvo {

// Longest packet that fits a relaid datagram.
inline constexpr std::size_t kMaxRelaidPacket = 208;
// Room a relaid datagram needs.
inline constexpr std::size_t kMaxRelaidDatagram = kMaxRelaidPacket + 3;
inline constexpr std::size_t kMaxMarkerTail = 4;

// Writes the relaid form of `packet` to `out` (room for kMaxRelaidDatagram bytes) and returns
// its length; 0 when the packet is too long (or too short) to be relaid.
std::size_t relayPacket(std::span<const std::uint8_t> packet, std::uint8_t* out);

// The packet a relaid datagram (without marker tail) was made from, written to `out` (room for
// kMaxRelaidPacket bytes). Returns its length, 0 when the datagram does not have that shape.
std::size_t restoreRelaidPacket(std::span<const std::uint8_t> datagram, std::uint8_t* out);

// Appends a marker tail at `datagram[length]` (room for kMaxMarkerTail more bytes) and returns
// the new length. The tail's length is drawn so that it never joins up with the datagram's
// own last byte, which lets the receiver find exactly the tail again.
std::size_t appendMarkerTail(std::uint8_t* datagram, std::size_t length);

// The datagram's length without its marker tail: a run of at least two bytes at the end that
// counts down from 0xFF going backwards. Without such a run the length is unchanged.
std::size_t lengthWithoutMarkerTail(std::span<const std::uint8_t> datagram);

}  // namespace talvo
