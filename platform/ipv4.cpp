/*
 * Converts between dotted IPv4 text, with an optional ":port", and the numeric form held in
 * Ipv4Endpoint. Parsing is strict: there must be four octets of one to three decimal digits, each
 * no greater than 255, joined by exactly three dots, with nothing after them. The formatters do
 * the reverse, starting with the most significant octet.
 */
#include "platform/ipv4.h"

#include <charconv>

namespace talvo {

std::optional<std::uint32_t> parseDottedAddress(std::string_view text) {
    std::uint32_t address = 0;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int octet = 0; octet < 4; ++octet) {
        unsigned value = 0;
        auto [next, ec] = std::from_chars(p, end, value);
        // from_chars skips no spaces and accepts no sign, so " 1" and "+1" fail; the length test
        // rejects "0001".
        if (ec != std::errc() || next == p || value > 255 || next - p > 3) return std::nullopt;
        address = (address << 8) | value;
        p = next;
        if (octet < 3) {
            if (p == end || *p != '.') return std::nullopt;
            ++p;
        }
    }
    if (p != end) return std::nullopt;
    return address;
}

std::string formatDottedAddress(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xff) + "." +
           std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

std::optional<Ipv4Endpoint> parseEndpoint(std::string_view text, std::uint16_t defaultPort) {
    Ipv4Endpoint endpoint;
    endpoint.port = defaultPort;
    auto colon = text.find(':');
    if (colon != std::string_view::npos) {
        unsigned port = 0;
        auto portText = text.substr(colon + 1);
        auto [next, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (ec != std::errc() || next != portText.data() + portText.size() || port > 65535)
            return std::nullopt;
        endpoint.port = static_cast<std::uint16_t>(port);
        text = text.substr(0, colon);
    }
    auto address = parseDottedAddress(text);
    if (!address) return std::nullopt;
    endpoint.address = *address;
    return endpoint;
}

std::string formatEndpoint(const Ipv4Endpoint& endpoint) {
    return formatDottedAddress(endpoint.address) + ":" + std::to_string(endpoint.port);
}

}  // namespace talvo
