#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace talvo::sim {

// One telephone-event packet as the IVR received it.
struct TelephoneEventRecord {
    int code = 0;
    int duration = 0;  // timestamp units
    bool end = false;

    bool operator==(const TelephoneEventRecord&) const = default;
};

// A telephone-event packet: 16 bytes of standard RTP (version 2) with payload type 96 or 101,
// whatever the framing of the speech packets. nullopt for anything else.
std::optional<TelephoneEventRecord> readTelephoneEvent(const std::uint8_t* data, std::size_t n);

// "ivr-event: <code> duration=<d> end=<0|1>"
std::string describeTelephoneEvent(const TelephoneEventRecord& event);

}  // namespace talvo::sim
