#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "platform/ipv4.h"

// Between the phone's IPv4 endpoints and the socket interface's addresses.
namespace talvo {

sockaddr_in toSockaddr(const Ipv4Endpoint& endpoint);
Ipv4Endpoint fromSockaddr(const sockaddr_in& address);
// The local port socket `fd` is bound to, or 0.
std::uint16_t boundPortOf(int fd);

}  // namespace talvo
