#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Keypad digits as RFC 4733 telephone events. A key press becomes a burst of 10 to 13 packets
// sent back to back, all with one sequence number, timestamp and marker bit; only the end bit
// and the duration change. The durations per key are fixed, as the operator's gateways
// expect them.
namespace talvo {

inline constexpr std::size_t kTelephoneEventBytes = 16;
inline constexpr std::size_t kMaxBurstPackets = 13;
inline constexpr int kStarEvent = 10;   // "*"
inline constexpr int kPoundEvent = 11;  // "#"
inline constexpr std::array<std::uint8_t, 4> kTelephoneEventSsrc{0x19, 0x2E, 0x20, 0x4D};

struct TelephoneEventBurst {
    std::array<std::array<std::uint8_t, kTelephoneEventBytes>, kMaxBurstPackets> packets{};
    std::size_t count = 0;

    std::span<const std::uint8_t> packet(std::size_t index) const { return packets[index]; }
};

// The burst for `event` (0-9, 10 for "*", 11 for "#"); empty for any other code. `sequence`
// and `timestamp` are the packetizer's current values: the burst does not advance them.
// The payload type is 96 when the peer asked for it, otherwise 101.
TelephoneEventBurst buildTelephoneEventBurst(int event, std::uint32_t sequence,
                                             std::uint32_t timestamp, int dtmfPayloadType);

}  // namespace talvo
