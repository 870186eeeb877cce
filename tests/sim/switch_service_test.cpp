/*
 * Drives SwitchService with datagrams encoded the way the phone sends them under each wire
 * profile, and decodes every datagram the switch sends back the way the phone reads it. The
 * fixture rebuilds the service from command-line style arguments through configure, and the
 * operator trace goes into traceText so tests can search it. Cases cover OPTIONS under every
 * candidate profile, text registrations in signalling mode 2 with and without a relayed directory
 * answer, the silent-switch option, handlers added later for more methods and for responses, and
 * random noise that must never be answered.
 */
#include "sim/switch_service.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/directory_request.h"
#include "engine/directory_response.h"
#include "engine/service_record.h"
#include "platform/win_rand.h"
#include "sip/wire_transform.h"
#include "tests/sim/sim_test_support.h"

namespace talvo::sim {
namespace {

using test::bytesOf;
using test::deliver;
using test::kPhone;
using test::phoneReads;
using test::phoneSends;
using test::RecordingSink;
using test::testConfig;

const std::string kOptions =
    "OPTIONS sip:127.0.0.1:75 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:1041;branch=z9hG4bK1\r\n"
    "From: <sip:1001@127.0.0.1>;tag=1\r\nTo: <sip:127.0.0.1:75>\r\nCall-ID: 5@127.0.0.1\r\n"
    "CSeq: 9 OPTIONS\r\nContent-Length: 0\r\n\r\n";

const std::string kFirstTextRegistration = "REG2U=1001\r\nP=1234\r\nO=47213\r\nPCD\r\n";

class SwitchServiceTest : public ::testing::Test {
  protected:
    // Rebuilds the service after replacing config, so each test runs against a service made from
    // its own arguments rather than the default one.
    void configure(const std::vector<std::string>& args) {
        config = testConfig(args);
        service = std::make_unique<SwitchService>(config, trace);
    }

    // Sends `text` the way the phone does with `wire`; what the phone reads back, one text
    // per datagram the switch sent.
    std::vector<std::string> exchange(const WireProfile& wire, std::string_view text) {
        // A fresh sink per call means the result holds only what this one request produced;
        // deliver hands the encoded bytes to the service as if they arrived at the switch
        // endpoint.
        RecordingSink sink;
        deliver(*service, sink, phoneSends(wire, bytesOf(text)), config.switchEndpoint);
        std::vector<std::string> read;
        for (const auto& sent : sink.sent) {
            // Every reply must go back to the phone's endpoint.
            EXPECT_EQ(sent.to, kPhone);
            const Bytes readBack = phoneReads(wire, sent.data);
            read.emplace_back(readBack.begin(), readBack.end());
        }
        return read;
    }

    // These defaults give tests that never call configure a service built from the plain test
    // config.
    OperatorConfig config = testConfig();
    std::ostringstream traceText;
    // traceText is declared before trace so it already exists when trace is built with its
    // address.
    OperatorTrace trace{&traceText};
    // Declared after config and trace because it is constructed from both.
    std::unique_ptr<SwitchService> service = std::make_unique<SwitchService>(config, trace);
};

TEST_F(SwitchServiceTest, AnswersInTheDisguiseOfEachRequest) {
    configure({"--wire", "add"});
    // The reply must come back in the same disguise as the request, since phoneReads decodes it
    // with the profile that encoded it.
    for (const WireProfile& wire : candidateWireProfiles(config)) {
        SCOPED_TRACE(wire.name);
        auto answers = exchange(wire, kOptions);
        ASSERT_EQ(answers.size(), 1u);
        // rfind from position 0 is a prefix test: it returns 0 only when the answer starts with
        // the status line.
        EXPECT_EQ(answers[0].rfind("SIP/2.0 200 OK\r\n", 0), 0u) << answers[0];
        EXPECT_NE(answers[0].find("CSeq: 9 OPTIONS\r\n"), std::string::npos);
        EXPECT_NE(answers[0].find("Content-Length: 0\r\n\r\n"), std::string::npos);
    }
}

TEST_F(SwitchServiceTest, TextRegistrationIsAnsweredInMarkedStatusLines) {
    configure({"--wire", "xor", "--signalling-mode", "2"});
    const WireProfile wire = candidateWireProfiles(config).front();
    auto first = exchange(wire, kFirstTextRegistration);
    ASSERT_EQ(first.size(), 1u);
    // The full registration with P=1234 is accepted with the marked status line, a refresh
    // carrying only the user is accepted too, and P=1 gets the marked 403.
    EXPECT_EQ(first[0], "SIP/2.0 200RG2 OK\r\nOrvaSwitchPlus: Total-Limit=12.50 Currency=USD\r\n");
    EXPECT_EQ(exchange(wire, "REG2U=1001\r\n")[0].substr(0, 17), "SIP/2.0 200RG2 OK");
    EXPECT_EQ(exchange(wire, "REG2U=1001\r\nP=1\r\nO=47213\r\nPCD\r\n")[0],
              "SIP/2.0 403RG2 Forbidden\r\n");
    // The trace lists each line of the received registration indented by two spaces, so the whole
    // block is searched for at once.
    EXPECT_NE(traceText.str().find("  REG2U=1001\n  P=1234\n  O=47213\n  PCD\n"), std::string::npos)
        << traceText.str();
}

TEST_F(SwitchServiceTest, RelaysADirectoryAnswerAfterAnAcceptedTextRegistration) {
    configure(
        {"--wire", "add", "--signalling-mode", "2", "--relay-directory", "--banner", "Relayed"});
    const WireProfile wire = candidateWireProfiles(config).front();
    // Twenty rounds check that every relayed answer decodes, not only the first.
    for (int round = 0; round < 20; ++round) {
        auto answers = exchange(wire, kFirstTextRegistration);
        // With --relay-directory an accepted registration yields two datagrams: the status line
        // first, then the relayed directory answer.
        ASSERT_EQ(answers.size(), 2u);
        const std::string& relayed = answers[1];
        // The relayed datagram starts with the six-byte marker STUN2=, which is why the parse
        // below starts 6 bytes in and takes the size minus 6.
        ASSERT_EQ(relayed.rfind("STUN2=", 0), 0u);
        // The phone reads the bytes after the marker as a mode-2 answer.
        ServiceRecord record = ServiceRecord::initial(config.deployment);
        record.setSwitchHost("127.0.0.1");
        record.signallingMode = 2;
        Ipv4Endpoint destination;
        auto learned =
            parseDirectoryResponse(reinterpret_cast<const std::uint8_t*>(relayed.data()) + 6,
                                   relayed.size() - 6, 2, record, destination);
        EXPECT_FALSE(learned.ignored);
        EXPECT_EQ(learned.banner, "Relayed");
        // The prefix learned from the relayed answer must equal the prefix configured for the
        // switch.
        EXPECT_EQ(Bytes(record.wirePrefix, record.wirePrefix + record.prefixLength),
                  config.options.wirePrefix);
    }
    // A registration for 1002 with P=0 gets only one datagram, so no directory answer is relayed
    // after it.
    EXPECT_EQ(exchange(wire, "REG2U=1002\r\nP=0\r\nO=47213\r\nPCD\r\n").size(), 1u);
}

TEST_F(SwitchServiceTest, SilentSwitchStillAnswersOtherRequests) {
    configure({"--silent-switch"});
    const WireProfile plain = candidateWireProfiles(config).back();
    // With --silent-switch, text and SIP registrations both go unanswered, while OPTIONS still
    // gets its single reply.
    EXPECT_TRUE(exchange(plain, kFirstTextRegistration).empty());
    EXPECT_TRUE(
        exchange(plain, "REGISTER sip:127.0.0.1:75 SIP/2.0\r\nCSeq: 2 REGISTER\r\n\r\n").empty());
    EXPECT_EQ(exchange(plain, kOptions).size(), 1u);
}

TEST_F(SwitchServiceTest, LaterServicesAddTheirMethods) {
    const WireProfile plain = candidateWireProfiles(config).back();
    const std::string invite =
        "INVITE sip:555@127.0.0.1:75 SIP/2.0\r\nCSeq: 3 INVITE\r\nContent-Length: 0\r\n\r\n";
    // Before any handler is added, an INVITE gets no answer at all.
    EXPECT_TRUE(exchange(plain, invite).empty());
    int invites = 0;
    // handleRequests attaches a handler for one method; answer replies through the request's
    // Exchange, and exchange checks that the reply reaches the phone.
    service->handleRequests("INVITE", [&](const SipDatagram& request,
                                          const SwitchService::Exchange& ex) {
        ++invites;
        service->answer(ex, "SIP/2.0 100 Trying\r\nCSeq: " + *request.header("CSeq") + "\r\n\r\n");
    });
    int responses = 0;
    // The response handler sends nothing, so the 200 to BYE below yields an empty result while
    // still being counted.
    service->handleResponses(
        [&](const SipDatagram&, const SwitchService::Exchange&) { ++responses; });
    EXPECT_EQ(exchange(plain, invite),
              std::vector<std::string>{"SIP/2.0 100 Trying\r\nCSeq: 3 INVITE\r\n\r\n"});
    EXPECT_TRUE(exchange(plain, "SIP/2.0 200 OK\r\nCSeq: 3 BYE\r\n\r\n").empty());
    EXPECT_EQ(invites, 1);
    EXPECT_EQ(responses, 1);
}

TEST_F(SwitchServiceTest, WhatIsNotSipIsNeverAnswered) {
    configure({"--wire", "xor"});
    RecordingSink sink;
    // The fixed seed makes the 500 noise datagrams the same on every run; rand15() % 300 gives
    // lengths from 0 to 299 bytes.
    seedRand15(3);
    for (int i = 0; i < 500; ++i) {
        Bytes noise(static_cast<std::size_t>(rand15() % 300));
        for (auto& b : noise) b = static_cast<std::uint8_t>(rand15());
        deliver(*service, sink, noise, config.switchEndpoint);
    }
    // A mode-1 directory request and a user line without its CRLF, both sent to the switch
    // endpoint, must go unanswered too.
    deliver(*service, sink, buildMode1Request(false, true), config.switchEndpoint);
    deliver(*service, sink, bytesOf("REG2U=1001"), config.switchEndpoint);
    EXPECT_TRUE(sink.sent.empty());
}

}  // namespace
}  // namespace talvo::sim
