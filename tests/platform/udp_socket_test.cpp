// The socket layer as the receive loops meet it: a datagram longer than the buffer is reported
// as such and dropped, never handed on cut; the next datagram arrives whole.
#include <gtest/gtest.h>

#include <string>

#include "platform/udp_socket.h"

namespace talvo {
namespace {

constexpr std::uint32_t kLoopback = 0x7f000001;

TEST(UdpSocketTest, OverlongDatagramIsDroppedAndTheNextOneArrivesWhole) {
    UdpSocket receiver;
    UdpSocket sender;
    ASSERT_TRUE(receiver.open() && sender.open());
    ASSERT_TRUE(receiver.bind(0, kLoopback));
    Ipv4Endpoint to{kLoopback, receiver.boundPort()};

    std::string longText(3000, 'x');
    std::string fitting(100, 'y');
    std::string exact(64, 'z');
    ASSERT_EQ(sender.sendTo(to, longText.data(), longText.size()), 3000);
    ASSERT_EQ(sender.sendTo(to, exact.data(), exact.size()), 64);
    ASSERT_EQ(sender.sendTo(to, fitting.data(), fitting.size()), 100);

    char buffer[128] = {};
    Ipv4Endpoint from;
    EXPECT_EQ(receiver.receiveFrom(buffer, 64, from, 1000), UdpSocket::kTruncated);
    EXPECT_EQ(receiver.receiveFrom(buffer, 64, from, 1000), 64);  // exactly the buffer fits
    EXPECT_EQ(std::string(buffer, 64), exact);
    EXPECT_EQ(receiver.receiveFrom(buffer, sizeof buffer, from, 1000), 100);
    EXPECT_EQ(std::string(buffer, 100), fitting);
    EXPECT_EQ(from.port, sender.boundPort());
}

}  // namespace
}  // namespace talvo
