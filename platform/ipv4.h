#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvo {

// An IPv4 address and UDP/TCP port. `address` holds the first octet of the dotted form in its
// most significant byte.
struct Ipv4Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;

    bool operator==(const Ipv4Endpoint&) const = default;
};

// "a.b.c.d" -> address; nullopt when the text is not a dotted IPv4 address.
std::optional<std::uint32_t> parseDottedAddress(std::string_view text);
std::string formatDottedAddress(std::uint32_t address);
// "a.b.c.d:port" (port optional, `defaultPort` then).
std::optional<Ipv4Endpoint> parseEndpoint(std::string_view text, std::uint16_t defaultPort);
std::string formatEndpoint(const Ipv4Endpoint& endpoint);

}  // namespace talvo
