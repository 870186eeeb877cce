// The socket layer as the receive loops meet it: a datagram longer than the buffer is reported
// as such and dropped, never handed on cut; the next datagram arrives whole.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/udp_socket.h"
#include "platform/wake_signal.h"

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

// One wait serves several sockets: it tells which of them have a datagram, skips closed ones,
// and times out when none has.
TEST(UdpSocketTest, OneWaitTellsWhichSocketsHaveADatagram) {
    UdpSocket first, second, closed, sender;
    ASSERT_TRUE(first.open() && second.open() && sender.open());
    ASSERT_TRUE(first.bind(0, kLoopback) && second.bind(0, kLoopback));
    UdpSocket* sockets[] = {&first, &closed, &second};
    bool ready[3] = {true, true, true};
    EXPECT_FALSE(waitForDatagrams(sockets, ready, 20));
    EXPECT_FALSE(ready[0] || ready[1] || ready[2]);

    char byte = 'x';
    ASSERT_EQ(sender.sendTo({kLoopback, second.boundPort()}, &byte, 1), 1);
    ASSERT_TRUE(waitForDatagrams(sockets, ready, 1000));
    EXPECT_FALSE(ready[0]);
    EXPECT_FALSE(ready[1]);
    EXPECT_TRUE(ready[2]);

    ASSERT_EQ(sender.sendTo({kLoopback, first.boundPort()}, &byte, 1), 1);
    ASSERT_TRUE(waitForDatagrams(sockets, ready, 1000));
    EXPECT_TRUE(ready[0] && ready[2]);  // the second's datagram still waits
}

// A sleeper in poll() is woken by another thread's signal as by a datagram: a signal given
// before the sleep is kept (none is lost between looking at the work and sleeping), several
// fold into one, and the wake-up clears it.
TEST(UdpSocketTest, AWakeSignalEndsTheWaitAndIsKeptUntilThen) {
    UdpSocket socket;
    ASSERT_TRUE(socket.open() && socket.bind(0, kLoopback));
    UdpSocket* sockets[] = {&socket};
    bool ready[1] = {true};
    WakeSignal wake;
    ASSERT_GE(wake.fd(), 0);

    wake.signal();
    wake.signal();
    EXPECT_TRUE(waitForDatagrams(sockets, ready, -1, &wake));  // at once: kept from before
    EXPECT_FALSE(ready[0]);
    EXPECT_FALSE(waitForDatagrams(sockets, ready, 20, &wake)) << "the two signals were one";

    std::thread other([&wake] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        wake.signal();
    });
    EXPECT_TRUE(waitForDatagrams(sockets, ready, 10000, &wake));
    other.join();
    EXPECT_FALSE(ready[0]);

    // Alone, without sockets.
    EXPECT_FALSE(wake.wait(10));
    wake.signal();
    EXPECT_TRUE(wake.wait(-1));
    EXPECT_FALSE(wake.wait(0));
}

}  // namespace
}  // namespace talvo
