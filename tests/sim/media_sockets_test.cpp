// Media sockets among the operator's own sockets, with real UDP on loopback.
#include "sim/media_sockets.h"

#include <gtest/gtest.h>

#include "platform/udp_socket.h"
#include "sim/operator_server.h"
#include "tests/sim/sim_test_support.h"

namespace talvo::sim {
namespace {

using test::kLoopback;

// Sends every datagram back, and gives its own socket up after the first.
struct ReleasingEcho : DatagramService {
    std::string_view name() const override { return "releasing"; }
    // Replies before closing, so the echo still leaves through the socket it arrived on. With
    // sockets left null, as in the first test, nothing is closed.
    void onDatagram(const Datagram& in, DatagramSink& reply) override {
        reply.send(in.from, in.data, in.size);
        ++received;
        // Closing from inside onDatagram is what the second test exercises. The server must go on
        // after losing the socket mid-poll, and later datagrams to that port are never served, so
        // received stays at 1.
        if (sockets) sockets->close(in.local);
    }
    MediaSockets* sockets = nullptr;
    int received = 0;
};

// A free block of `count` loopback ports, or 0.
std::uint16_t freePorts(unsigned count) {
    // Tries blocks of count ports from 41000 upward in steps of 50, stopping below 60000; a block
    // counts as free only if every port in it binds. With count 2 it tries 41000 and 41001, then
    // 41050 and 41051, and so on.
    for (unsigned base = 41000; base < 60000; base += 50) {
        bool free = true;
        for (unsigned p = base; p < base + count && free; ++p) {
            UdpSocket probe;
            free = probe.open() && probe.bind(static_cast<std::uint16_t>(p), kLoopback);
        }
        if (free) return static_cast<std::uint16_t>(base);
    }
    // 0 means no free block was found, and the callers assert against it.
    return 0;
}

TEST(MediaSocketsTest, TakesTheRangeInOrderAndGivesPortsBack) {
    const std::uint16_t base = freePorts(2);
    ASSERT_NE(base, 0);
    OperatorServer server;
    // Both ends of the range are inclusive, so base and base + 1 give exactly two sockets and a
    // third open fails.
    ServerMediaSockets sockets(server, PortRange{base, static_cast<std::uint16_t>(base + 1)});
    ReleasingEcho service;
    auto first = sockets.open(kLoopback, service);
    auto second = sockets.open(kLoopback, service);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->port, base);
    EXPECT_EQ(second->port, base + 1);
    EXPECT_FALSE(sockets.open(kLoopback, service)) << "the range is used up";
    EXPECT_NE(sockets.sink(*first), nullptr);
    // Closing drops the socket's sink and gives its port back, so the next open takes base again.
    sockets.close(*first);
    EXPECT_EQ(sockets.sink(*first), nullptr);
    auto again = sockets.open(kLoopback, service);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->port, base);
}

TEST(MediaSocketsTest, WithoutARangeTheSystemPicksAndASocketMayCloseItselfWhileServing) {
    OperatorServer server;
    // With no range the system chooses the port, so it is only checked to be nonzero.
    ServerMediaSockets sockets(server, std::nullopt);
    ReleasingEcho service;
    service.sockets = &sockets;
    auto local = sockets.open(kLoopback, service);
    ASSERT_TRUE(local);
    EXPECT_NE(local->port, 0);
    EXPECT_EQ(server.socketCount(), 1u);

    UdpSocket phone;
    ASSERT_TRUE(phone.open() && phone.bind(0, kLoopback));
    const std::uint8_t datagram[] = {0x80, 18, 0, 1};
    // Three datagrams go out, yet only the first is served because the service closes its socket
    // while handling it.
    for (int i = 0; i < 3; ++i) phone.sendTo(*local, datagram, sizeof datagram);
    // Polls in 50-ms rounds, at most 20 of them (about a second), until the first datagram has
    // been served.
    for (int round = 0; round < 20 && service.received == 0; ++round) server.pollOnce(50);
    EXPECT_EQ(service.received, 1) << "nothing after the socket was given up";
    EXPECT_EQ(server.socketCount(), 0u);
    std::uint8_t back[16];
    Ipv4Endpoint from;
    // The 4-byte echo must come from the media socket's own endpoint.
    EXPECT_EQ(phone.receiveFrom(back, sizeof back, from, 1000), 4);
    EXPECT_EQ(from, *local);
}

}  // namespace
}  // namespace talvo::sim
