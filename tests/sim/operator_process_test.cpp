/*
 * Starts the operator as its own program through OperatorFixture and talks to it over loopback UDP
 * as a phone would. Peer is the client socket. modeOneRequest and attributeOf build and read the
 * scrambled directory datagrams, while registerRequest and quotedAfter drive the digest
 * registration. Each TEST_F gets a freshly started operator from SetUp, and several tests also
 * read that operator's trace output through op.process(). The last test runs the program directly
 * and checks the exit codes for help and bad input.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/directory_request.h"
#include "platform/md5.h"
#include "platform/udp_socket.h"
#include "services/service_framing.h"
#include "tests/support/operator_fixture.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A client socket of the test, standing in for the phone.
class Peer {
  public:
    Peer() { EXPECT_TRUE(socket_.open() && socket_.bind(0, 0x7F000001)); }

    // Sends and waits for one answer, which must come from where the request went.
    std::optional<Bytes> ask(const Ipv4Endpoint& to, const Bytes& request) {
        socket_.sendTo(to, request.data(), request.size());
        // One receive of up to 2048 bytes with the 5000 timeout; a negative count gives nullopt,
        // so callers ASSERT on the result instead of reading an empty answer.
        Bytes answer(2048);
        Ipv4Endpoint from;
        long n = socket_.receiveFrom(answer.data(), answer.size(), from, 5000);
        if (n < 0) return std::nullopt;
        // The answer must come from the exact endpoint asked, moved ports included, so a reply
        // sent from another of the operator's sockets fails the test.
        EXPECT_EQ(from, to);
        answer.resize(static_cast<std::size_t>(n));
        return answer;
    }
    std::optional<std::string> askText(const Ipv4Endpoint& to, const std::string& request) {
        auto answer = ask(to, Bytes(request.begin(), request.end()));
        if (!answer) return std::nullopt;
        return std::string(answer->begin(), answer->end());
    }
    std::uint16_t port() const { return socket_.boundPort(); }

  private:
    UdpSocket socket_;
};

// A mode-1 request built by hand: header with the fixed transaction bytes, the four
// attributes of a phone that does not know its switch, scrambled with the header.
Bytes modeOneRequest() {
    Bytes request = {0x00, 0x01, 0x00, 0x00, 11, 0x03, 13, 14, 15,   16,
                     0xA4, 18,   19,   0x00, 21, 22,   23, 24, 0xBE, 26};
    const Bytes attributes = {0x00, 0x03, 0x00, 0x04, 0,    0,   0,   0,         // 0x0003
                              0x80, 0x00, 0x00, 0x05, '4',  '7', '2', '1', '3',  // operator
                              0x80, 0x07, 0x00, 0x01, 0x01,                      // 0x8007
                              0x88, 0x07, 0x00, 0x01, 0x01,                      // 0x8807
                              0x90, 0x11, 0x00, 0x04, '2',  '.', '1', '2'};      // version
    request.insert(request.end(), attributes.begin(), attributes.end());
    // Scrambling covers only what follows the header and is done before the filler is appended, so
    // the nine 0xEE bytes go out unscrambled; the request is 20 header bytes, 35 attribute bytes
    // and 9 filler bytes, 64 in all.
    scramble(request.data(), request.size(), kMode1HeaderSize);
    request.insert(request.end(), 9, 0xEE);  // filler
    return request;
}

// The value of the first attribute `type` of a mode-1 answer, unscrambled.
std::optional<Bytes> attributeOf(Bytes answer, std::uint16_t type) {
    // The answer is taken by value because it is unscrambled in place; applying scramble a second
    // time undoes it, which this helper relies on, and nullopt means no attribute of that type was
    // read.
    scramble(answer.data(), answer.size(), kMode1HeaderSize);
    AttributeReader reader(answer.data(), answer.size(), kMode1HeaderSize);
    while (auto attribute = reader.next())
        if (attribute->type == type)
            return Bytes(attribute->value, attribute->value + attribute->length);
    return std::nullopt;
}

// `authorization` must be empty or one whole header line ending in CRLF, since it is pasted
// directly before Max-Forwards; the Call-ID and tags stay fixed, so a challenged request and its
// retry differ only in CSeq and that line.
std::string registerRequest(const test::OperatorFixture& op, std::uint16_t localPort, int cseq,
                            const std::string& authorization) {
    const std::string host = formatEndpoint(op.switchEndpoint());
    const std::string local = "127.0.0.1:" + std::to_string(localPort);
    return "REGISTER sip:" + host + " SIP/2.0\r\nVia: SIP/2.0/UDP " + local +
           ";rport;branch=z9hG4bK21123\r\nFrom: 1001 <sip:1001@" + host +
           ">;tag=111123\r\nTo: <sip:1001@" + host +
           ">\r\nCall-ID: 4242@127.0.0.1\r\nCSeq: " + std::to_string(cseq) +
           " REGISTER\r\nContact: 1001 <sip:1001@" + local + ">;expires=60\r\n" + authorization +
           "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
}

// Returns the text between name=" and the next quote, or an empty string when name=" is absent;
// with no closing quote the rest of the text is returned.
std::string quotedAfter(const std::string& text, const std::string& name) {
    auto at = text.find(name + "=\"");
    if (at == std::string::npos) return "";
    at += name.size() + 2;
    return text.substr(at, text.find('"', at) - at);
}

class OperatorProcessTest : public ::testing::Test {
  protected:
    // An ASSERT in SetUp keeps the test body from running when the operator program fails to
    // start.
    void SetUp() override {
        ASSERT_TRUE(op.start()) << "operator did not start: "
                                << test::OperatorFixture::operatorProgram();
    }

    test::OperatorFixture op;
};

TEST_F(OperatorProcessTest, DirectoryServersAndTheirMovedPortsAnswer) {
    Peer phone;
    const Ipv4Endpoint first = op.directoryServer(0);
    // This server is addressed on a port 17 above its listed one, so the directory must answer on
    // moved ports as well as on listed ones.
    const Ipv4Endpoint moved{op.directoryServer(14).address,
                             static_cast<std::uint16_t>(op.directoryServer(14).port + 17)};
    for (const Ipv4Endpoint& server : {first, moved}) {
        SCOPED_TRACE(formatEndpoint(server));
        const Bytes request = modeOneRequest();
        auto answer = phone.ask(server, request);
        ASSERT_TRUE(answer);
        ASSERT_GT(answer->size(), 20u);
        // The value of type 0x8001 is 8 bytes long, with the port big-endian in bytes 2 and 3 and
        // the IPv4 address in bytes 4 to 7; both must match the fixture's switch.
        auto named = attributeOf(*answer, 0x8001);
        ASSERT_TRUE(named);
        ASSERT_EQ(named->size(), 8u);
        const Ipv4Endpoint sw = op.switchEndpoint();
        EXPECT_EQ((*named)[2] << 8 | (*named)[3], sw.port);
        EXPECT_EQ(static_cast<std::uint32_t>((*named)[4] << 24 | (*named)[5] << 16 |
                                             (*named)[6] << 8 | (*named)[7]),
                  sw.address);
    }
    auto traced = op.process().waitForLine(">> directory " + formatEndpoint(first), 5s);
    ASSERT_TRUE(traced);
    // 64 is the request's full size, header, attributes and filler, as modeOneRequest builds it.
    EXPECT_NE(traced->find("(64 bytes, mode 1)"), std::string::npos) << *traced;
    // The operator attribute shows up unscrambled in the trace, so the operator undid the
    // scrambling past the header.
    EXPECT_TRUE(op.process().waitForLine("0x8000 [5] \"47213\"", 5s));
}

TEST_F(OperatorProcessTest, RegistersWithADigestAndTellsTheBalance) {
    Peer phone;
    auto challenge = phone.askText(op.switchEndpoint(), registerRequest(op, phone.port(), 2, ""));
    ASSERT_TRUE(challenge);
    // rfind at position 0 is a prefix test: it yields 0 only when the answer starts with that
    // status line.
    ASSERT_EQ(challenge->rfind("SIP/2.0 401 Unauthorized\r\n", 0), 0u) << *challenge;
    const std::string realm = quotedAfter(*challenge, "realm");
    const std::string nonce = quotedAfter(*challenge, "nonce");
    ASSERT_FALSE(realm.empty());
    ASSERT_FALSE(nonce.empty());
    EXPECT_NE(challenge->find("qop=\"auth\""), std::string::npos);
    EXPECT_NE(challenge->find("CSeq: 2 REGISTER\r\n"), std::string::npos);

    const std::string uri = "sip:" + formatEndpoint(op.switchEndpoint());
    // The expected digest: HA1 hashes user, realm and PIN 1234, HA2 hashes method and URI, and the
    // response hashes HA1, nonce, nc, cnonce, qop and HA2, joined by colons. The URI must equal
    // the Request-URI that registerRequest writes.
    const std::string ha1 = md5Hex("1001:" + realm + ":1234");
    const std::string ha2 = md5Hex("REGISTER:" + uri);
    const std::string response = md5Hex(ha1 + ":" + nonce + ":00005000:5d1e73a0:auth:" + ha2);
    const std::string authorization = "Authorization: Digest username=\"1001\", realm=\"" + realm +
                                      "\", nonce=\"" + nonce +
                                      "\", nc=00005000, cnonce=\"5d1e73a0\", qop=auth, uri=\"" +
                                      uri + "\",algorithm=MD5,response=\"" + response + "\"\r\n";
    auto ok =
        phone.askText(op.switchEndpoint(), registerRequest(op, phone.port(), 3, authorization));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->rfind("SIP/2.0 200 OK\r\n", 0), 0u) << *ok;
    EXPECT_NE(ok->find("OrvaSwitchPlus: Total-Limit=12.50 Currency=USD\r\n"), std::string::npos);

    const Bytes query = {0x02, 0x01, 0x00, 0x11, 0x01, 0x04, 0x00, 0x05, '4', '7', '2',
                         '1',  '3',  0x01, 0x05, 0x00, 0x04, '1',  '0',  '0', '1'};
    // The balance server has an endpoint of its own; the hand-built query names operator code
    // 47213 and user 1001, and the answer is plain text.
    auto balance = phone.ask(op.balanceEndpoint(), query);
    ASSERT_TRUE(balance);
    EXPECT_EQ(std::string(balance->begin(), balance->end()), "Balance: 12.50 USD");
}

TEST_F(OperatorProcessTest, StopsCleanlyOnTerminationAndServesFixturesSideBySide) {
    test::OperatorFixture second;
    // The second fixture, started with --no-balance, must get a switch endpoint of its own, so
    // that two operators run side by side without clashing.
    ASSERT_TRUE(second.start({"--no-balance"}));
    EXPECT_NE(second.switchEndpoint(), op.switchEndpoint());
    Peer phone;
    EXPECT_TRUE(phone.ask(second.directoryServer(3), modeOneRequest()));
    // A stop result of 0 means the program exited cleanly after being terminated; the second
    // operator stops first, then the one from SetUp.
    EXPECT_EQ(second.stop(), 0);
    EXPECT_EQ(op.stop(), 0);
}

TEST(OperatorCommandLineTest, HelpAndBadOptions) {
    test::ChildProcess help;
    ASSERT_TRUE(help.start(test::OperatorFixture::operatorProgram(), {"--help"}));
    // --help lists the options, among them --relay-directory, and exits with 0.
    EXPECT_TRUE(help.waitForLine("--relay-directory", 5s));
    EXPECT_EQ(help.waitForExit(5s), 0);

    test::ChildProcess bad;
    ASSERT_TRUE(bad.start(test::OperatorFixture::operatorProgram(), {"--wire", "rot13"}));
    // Exit code 2 marks refused input, here an unknown --wire value.
    EXPECT_EQ(bad.waitForExit(5s), 2);

    test::ChildProcess nowhere;
    // With no arguments the deployment path comes from TALVO_DEPLOYMENT, and a file that does not
    // exist also ends with exit code 2.
    ASSERT_TRUE(nowhere.start(test::OperatorFixture::operatorProgram(), {},
                              {"TALVO_DEPLOYMENT=/nonexistent/talvo-deployment.conf"}));
    EXPECT_EQ(nowhere.waitForExit(5s), 2);
}

}  // namespace
}  // namespace talvo
