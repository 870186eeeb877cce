/*
 * Builds the RFC 4733 packet burst for one keypad event. A per-event table sets how many
 * in-progress packets are sent and their durations; then three end packets repeat the final
 * duration. Every packet starts as a copy of one header built once, so all of them share the
 * sequence number, timestamp and marker, and only the flag byte and the duration bytes differ.
 */
#include "media/telephone_event.h"

#include "media/rtp_header.h"
#include "media/sdp.h"

namespace talvo {
namespace {

// Durations in timestamp units: the steps without the end bit, then the one that the three
// end packets repeat.
struct Durations {
    // The array is sized for the longest entry; only the first stepCount values are used.
    std::array<std::uint16_t, 10> steps;
    std::size_t stepCount;
    std::uint16_t end;
};

// 10 steps plus 3 end packets make 13, which is kMaxBurstPackets; the seven-step entries give the
// shortest burst of 10 packets.
constexpr Durations kTen{{320, 320, 320, 480, 640, 800, 960, 1120, 1280, 1440}, 10, 1600};
constexpr Durations kEightTo1280{{320, 320, 320, 480, 640, 800, 960, 1120}, 8, 1280};
constexpr Durations kEightTo1200{{320, 320, 320, 480, 640, 800, 960, 1120}, 8, 1200};
constexpr Durations kThree{{320, 320, 320, 480, 640, 800, 960, 1280, 1360}, 9, 1280};
constexpr Durations kSevenTo1040{{320, 320, 320, 480, 640, 800, 960}, 7, 1040};
constexpr Durations kSevenTo1120{{320, 320, 320, 480, 640, 800, 960}, 7, 1120};

// Indexed directly by event code 0 to 11, so "*" and "#" take the last two entries.
constexpr std::array<const Durations*, 12> kByEvent{
    &kTen,         &kEightTo1280, &kEightTo1200, &kThree,       &kEightTo1280, &kEightTo1280,
    &kSevenTo1040, &kSevenTo1040, &kSevenTo1120, &kSevenTo1040, &kEightTo1200, &kEightTo1200};

constexpr std::size_t kEndPackets = 3;

void setPayload(std::array<std::uint8_t, kTelephoneEventBytes>& packet, bool end,
                std::uint16_t duration) {
    // The flag byte carries only the end bit, with zero volume; the duration follows, high byte
    // first.
    packet[13] = end ? 0x80 : 0x00;
    packet[14] = static_cast<std::uint8_t>(duration >> 8);
    packet[15] = static_cast<std::uint8_t>(duration);
}

std::array<std::uint8_t, kTelephoneEventBytes> header(int event, std::uint32_t sequence,
                                                      std::uint32_t timestamp,
                                                      int dtmfPayloadType) {
    std::array<std::uint8_t, kTelephoneEventBytes> h{};
    // Any payload type other than the alternate one falls back to the default.
    int payloadType = dtmfPayloadType == kAlternateDtmfPayloadType ? kAlternateDtmfPayloadType
                                                                   : kDefaultDtmfPayloadType;
    writeRtpHeader(h.data(), true, payloadType, sequence, timestamp, kTelephoneEventSsrc);
    h[kRtpHeaderBytes] = static_cast<std::uint8_t>(event);
    return h;
}

}  // namespace

TelephoneEventBurst buildTelephoneEventBurst(int event, std::uint32_t sequence,
                                             std::uint32_t timestamp, int dtmfPayloadType) {
    TelephoneEventBurst burst;
    // An out-of-range code returns the burst with count 0.
    if (event < 0 || event >= static_cast<int>(kByEvent.size())) return burst;
    const Durations& d = *kByEvent[static_cast<std::size_t>(event)];
    auto h = header(event, sequence, timestamp, dtmfPayloadType);
    for (std::size_t i = 0; i < d.stepCount; ++i) {
        // The header is copied whole first, and then only the payload bytes are patched.
        burst.packets[burst.count] = h;
        setPayload(burst.packets[burst.count++], false, d.steps[i]);
    }
    for (std::size_t i = 0; i < kEndPackets; ++i) {
        burst.packets[burst.count] = h;
        setPayload(burst.packets[burst.count++], true, d.end);
    }
    return burst;
}

}  // namespace talvo
