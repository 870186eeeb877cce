/*
 * Converts the host-order address and port of an Ipv4Endpoint to and from the network byte order
 * of sockaddr_in, and reads the port a socket is bound to.
 */
#include "platform/socket_address.h"

#include <arpa/inet.h>
#include <sys/socket.h>

namespace talvo {

sockaddr_in toSockaddr(const Ipv4Endpoint& endpoint) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(endpoint.port);
    sa.sin_addr.s_addr = htonl(endpoint.address);
    return sa;
}

Ipv4Endpoint fromSockaddr(const sockaddr_in& address) {
    return {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

std::uint16_t boundPortOf(int fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // A negative descriptor or a failed getsockname gives 0.
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

}  // namespace talvo
