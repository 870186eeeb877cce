// Calls through a running talvo-operator, with two UDP sockets of the test as the phones: the
// switch's sockets, its timers and the media sockets of the test numbers, end to end.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "media/sdp.h"
#include "platform/text_search.h"
#include "platform/udp_socket.h"
#include "sip/sip_requests.h"
#include "sip/sip_responses.h"
#include "sip/text_registration.h"
#include "tests/support/operator_fixture.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

// A phone on a real UDP socket bound to loopback, talking plain SIP text to a running switch with
// no wire disguise. It keeps only the Call-ID of its latest dial, so each BYE ends the call it
// made most recently.
class SocketPhone {
  public:
    SocketPhone(const test::OperatorFixture& op, std::string user) : op_(op) {
        // Port 0 lets the system choose the port; boundPort() then becomes the phone's SIP port in
        // its identity.
        EXPECT_TRUE(socket_.open() && socket_.bind(0, 0x7F000001));
        identity_.switchHost = "127.0.0.1";
        identity_.switchPort = op.switchEndpoint().port;
        identity_.userName = std::move(user);
        identity_.callerId = identity_.userName;
        identity_.localAddress = "127.0.0.1";
        identity_.localSipPort = socket_.boundPort();
    }

    void send(const std::string& text) {
        socket_.sendTo(op_.switchEndpoint(), text.data(), text.size());
    }
    // The next text from the switch; "" after `timeoutMs`.
    std::string next(int timeoutMs = 5000) {
        char buffer[2048];
        Ipv4Endpoint from;
        // A negative count means nothing arrived in time. The empty text returned then makes the
        // caller's startsWith checks fail instead of waiting any longer.
        long n = socket_.receiveFrom(buffer, sizeof buffer, from, timeoutMs);
        if (n < 0) return "";
        // Every answer must come from the switch's own endpoint, not from a media or spare socket.
        EXPECT_EQ(from, op_.switchEndpoint());
        return std::string(buffer, static_cast<std::size_t>(n));
    }
    bool registerAtSwitch() {
        send(buildTextRegistration(identity_.userName, identity_.callerId, "1234", false));
        // Registration counts as done only when the first reply starts with the registrar's 200
        // line.
        return next().rfind("SIP/2.0 200RG2", 0) == 0;
    }
    std::string dial(const std::string& number) {
        std::string body;
        SessionBodyParams params;
        params.localAddress = "127.0.0.1";
        // Port 7000 only appears in the session body; the test never listens on it.
        params.localMediaPort = 7000;
        buildSessionBody(body, params);
        InviteParams invite;
        invite.target = number;
        invite.inviteBranch = "z9hG4bK4509123";
        invite.localTag = "111123";
        callId_ = number + "-" + std::to_string(++calls_) + "@127.0.0.1";
        invite.callId = callId_;
        // CSeq 1 every time, because each dial starts a new Call-ID.
        invite.callCSeq = 1;
        invite.body = body;
        std::string text = buildInvite(identity_, invite);
        send(text);
        return text;
    }
    // The BYE reuses the latest Call-ID and local tag, with no remote tag or contact, and CSeq 1
    // to match the INVITE.
    std::string bye(const std::string& number) {
        DialogParams params;
        params.remoteNumber = number;
        params.localTag = "111123";
        params.callId = callId_;
        params.inviteCSeq = 1;
        std::string text = buildBye(identity_, params);
        send(text);
        return text;
    }

  private:
    const test::OperatorFixture& op_;
    UdpSocket socket_;
    SipIdentity identity_;
    std::string callId_;
    int calls_ = 0;
};

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.rfind(prefix, 0) == 0;
}

TEST(CallProcessTest, TwoPhonesCallEachOtherThroughTheSwitch) {
    test::OperatorFixture op;
    ASSERT_TRUE(op.start());
    SocketPhone a(op, "1001");
    SocketPhone b(op, "1002");
    ASSERT_TRUE(a.registerAtSwitch());
    ASSERT_TRUE(b.registerAtSwitch());
    const std::string sent = a.dial("1002");
    const std::string invite = b.next();
    // The switch passes the INVITE on to the callee byte for byte.
    EXPECT_EQ(invite, sent);
    // The route line is read from the running process's output, waiting up to five seconds for it.
    EXPECT_TRUE(op.process().waitForLine("route: INVITE 1001 -> 1002 (127.0.0.1:", 5s));
    // The callee answers with an empty body; the test checks only the status line the caller gets.
    b.send(buildOk(invite, ""));
    EXPECT_TRUE(startsWith(a.next(), "SIP/2.0 200 OK\r\n"));
    const std::string bye = a.bye("1002");
    EXPECT_EQ(b.next(), bye);
    b.send(buildOk(bye, ""));
    EXPECT_TRUE(startsWith(a.next(), "SIP/2.0 200 OK\r\n"));
}

TEST(CallProcessTest, DelayNumberAnswersOnTheTimerAndEchoesOnASparePort) {
    test::OperatorFixture op;
    ASSERT_TRUE(
        op.start({"--answer-delay", "300", "--media-ports", test::OperatorFixture::kMediaPorts}));
    SocketPhone a(op, "1001");
    ASSERT_TRUE(a.registerAtSwitch());
    a.dial("701");
    // The delay number rings first and sends its 200 only when the 300 ms answer timer fires, so
    // two answers arrive in this order.
    EXPECT_TRUE(startsWith(a.next(), "SIP/2.0 180 Ringing\r\n"));
    const std::string ok = a.next();
    ASSERT_TRUE(startsWith(ok, "SIP/2.0 200 OK\r\n")) << ok;
    PeerSession media = readPeerSession(ok);
    EXPECT_EQ(media.remoteMediaAddress, "127.0.0.1");
    // The echo's media port is expected to be the fixture's spare endpoint 8, which the loop below
    // treats as the low end of the media range.
    EXPECT_EQ(media.remoteMediaPort, op.spareEndpoint(8).port);

    UdpSocket rtp;
    ASSERT_TRUE(rtp.open() && rtp.bind(0, 0x7F000001));
    const Ipv4Endpoint echo{0x7F000001, static_cast<std::uint16_t>(media.remoteMediaPort)};
    // A 14-byte datagram sent to the echo port must come back whole and unchanged, from that same
    // port.
    const std::uint8_t packet[] = {0x80, 18, 0, 1, 0, 0, 0, 0, 0x19, 0x2A, 0x20, 0x4D, 7, 7};
    rtp.sendTo(echo, packet, sizeof packet);
    std::uint8_t back[64];
    Ipv4Endpoint from;
    ASSERT_EQ(rtp.receiveFrom(back, sizeof back, from, 5000), static_cast<long>(sizeof packet));
    EXPECT_EQ(from, echo);
    EXPECT_TRUE(std::equal(packet, packet + sizeof packet, back));

    a.bye("701");
    EXPECT_TRUE(startsWith(a.next(), "SIP/2.0 200 OK\r\n"));
    // Ports are given back: more calls in a row than the range has ports all get one.
    for (int call = 0; call < 10; ++call) {
        // The media range runs from spare endpoint 8 to 15, which is eight ports. The ninth and
        // tenth calls therefore get a port only if the BYE of each earlier call handed its port
        // back.
        a.dial("600");
        // The echo port is read from the session body of the 200.
        const unsigned port = readPeerSession(a.next()).remoteMediaPort;
        EXPECT_GE(port, op.spareEndpoint(8).port);
        EXPECT_LE(port, op.spareEndpoint(15).port);
        a.bye("600");
        EXPECT_TRUE(startsWith(a.next(), "SIP/2.0 200 OK\r\n"));
    }
}

}  // namespace
}  // namespace talvo
