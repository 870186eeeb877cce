/*
 * Recognises a telephone-event datagram by its exact size, RTP version and payload type alone,
 * then reads the event from the payload that follows the 12-byte fixed RTP header;
 * describeTelephoneEvent() gives its trace line.
 */
#include "sim/telephone_event_record.h"

namespace talvo::sim {
namespace {

constexpr std::size_t kEventPacketBytes = 16;
constexpr std::uint8_t kVersion2 = 0x80;
constexpr std::uint8_t kVersionMask = 0xC0;
constexpr std::uint8_t kPayloadTypeMask = 0x7F;

}  // namespace

std::optional<TelephoneEventRecord> readTelephoneEvent(const std::uint8_t* data, std::size_t n) {
    if (n != kEventPacketBytes || (data[0] & kVersionMask) != kVersion2) return std::nullopt;
    const int payloadType = data[1] & kPayloadTypeMask;
    if (payloadType != 96 && payloadType != 101) return std::nullopt;
    TelephoneEventRecord event;
    event.code = data[12];
    event.end = (data[13] & 0x80) != 0;
    // The duration is big-endian, so bytes 0x01 0x40 give 320.
    event.duration = data[14] << 8 | data[15];
    return event;
}

std::string describeTelephoneEvent(const TelephoneEventRecord& event) {
    return "ivr-event: " + std::to_string(event.code) +
           " duration=" + std::to_string(event.duration) + " end=" + (event.end ? "1" : "0");
}

}  // namespace talvo::sim
