#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// SIP as the switch reads it from a decoded datagram. The phone's datagrams may end in the
// wire suffix and random padding, so a message ends where its own framing says (the blank line
// after the headers, then Content-Length bytes of body), and whatever follows is kept apart.
namespace talvo::sim {

struct SipHeader {
    std::string name;
    std::string value;  // without the blanks around it
};

struct SipDatagram {
    int status = 0;  // 0 for a request
    std::string reason;
    std::string method;
    std::string requestUri;
    std::vector<SipHeader> headers;
    std::string body;
    std::string text;      // the message itself: start line, headers, blank line and body
    std::string trailing;  // what followed the body in the datagram

    bool isRequest() const { return status == 0; }
    // The first header called `name` (letter case ignored), or nullptr.
    const std::string* header(std::string_view name) const;
    // Every header called `name`, in order.
    std::vector<const SipHeader*> headersNamed(std::string_view name) const;
};

// nullopt when the datagram does not start with a SIP request or status line followed by
// well-formed header lines and a blank line, or when its Content-Length runs past the end.
std::optional<SipDatagram> parseSipDatagram(std::string_view datagram);
std::optional<SipDatagram> parseSipDatagram(const std::uint8_t* data, std::size_t n);

bool equalsNoCase(std::string_view a, std::string_view b);

}  // namespace talvo::sim
