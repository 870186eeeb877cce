#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "services/service_framing.h"

// Top-up messages as a server writes them, built by hand for the tests: a list entry is an
// attribute holding a 2-byte id and a name; a message is a 4-byte header of type and length,
// then its attributes.
namespace talvo::test {

inline Bytes joinBytes(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes topUpEntry(std::uint16_t type, std::uint16_t id, std::string_view name) {
    Bytes value = {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
    value.insert(value.end(), name.begin(), name.end());
    Bytes out;
    appendAttribute(out, type, value.data(), value.size());
    return out;
}

inline Bytes topUpFrame(std::uint16_t type, const Bytes& body) {
    Bytes out;
    appendBe16(out, type);
    appendBe16(out, static_cast<std::uint16_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace talvo::test
