/*
 * Tests the directory service from the phone's side: a request is built the way a phone builds
 * one, delivered to a directory address, captured as the single datagram sent back, and decoded
 * with the phone's parseDirectoryResponse into a ServiceRecord, a destination and a
 * DirectoryAnswer. configure() rebuilds the configuration and the service from command-line style
 * arguments, so each test calls it before asking. The last tests check how requests are classified
 * and described, and that server lists round-trip through encodeServerList and readServerList.
 */
#include "sim/directory_service.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/directory_request.h"
#include "engine/directory_response.h"
#include "engine/directory_server_table.h"
#include "engine/service_record.h"
#include "engine/wire_settings.h"
#include "platform/win_rand.h"
#include "sim/directory_request_form.h"
#include "tests/sim/sim_test_support.h"

namespace talvo::sim {
namespace {

using test::deliver;
using test::kPhone;
using test::RecordingSink;
using test::testConfig;

// What a phone learns from one answer.
struct Learned {
    // Starts as ServiceRecord::initial, so fields the answer does not set keep the deployment's
    // defaults.
    ServiceRecord record;
    Ipv4Endpoint destination;
    DirectoryAnswer answer;
};

class DirectoryServiceTest : public ::testing::Test {
  protected:
    void configure(const std::vector<std::string>& args) {
        config = testConfig(args);
        // The service is built again after config changes, so it is created from the new settings.
        service = std::make_unique<DirectoryService>(config, trace);
    }

    // One request through the service; the single answer it must give.
    Bytes ask(const Bytes& request) {
        RecordingSink sink;
        deliver(*service, sink, request, config.deployment.directoryServers[0]);
        EXPECT_EQ(sink.sent.size(), 1u);
        // Returning early keeps a missing answer from indexing an empty vector after the failed
        // expectation.
        if (sink.sent.empty()) return {};
        EXPECT_EQ(sink.sent[0].to, kPhone);
        return sink.sent[0].data;
    }

    Learned phoneReads(const Bytes& answer, int mode) {
        Learned learned{ServiceRecord::initial(config.deployment), {}, {}};
        learned.answer = parseDirectoryResponse(answer.data(), answer.size(), mode, learned.record,
                                                learned.destination);
        return learned;
    }

    // config is declared before service because service's initializer reads it.
    OperatorConfig config = testConfig();
    OperatorTrace trace;
    std::unique_ptr<DirectoryService> service = std::make_unique<DirectoryService>(config, trace);
};

TEST_F(DirectoryServiceTest, AnswersBothFormsInTheirHeaderFormKeyedWithAHeaderOfItsOwn) {
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        // A fixed seed per mode gives each pass its own repeatable request.
        seedRand15(static_cast<unsigned>(mode));
        const Bytes request =
            mode == 1 ? buildMode1Request(false, true) : buildMode2Request(false, true);
        const std::size_t header = mode == 1 ? kMode1HeaderSize : kMode2HeaderSize;
        const Bytes answer = ask(request);
        ASSERT_GT(answer.size(), header);
        // A phone may rely on the header form, never on the header's bytes.
        EXPECT_FALSE(std::equal(answer.begin(), answer.begin() + header, request.begin()));
        Learned learned = phoneReads(answer, mode);
        EXPECT_STREQ(learned.record.switchHost, "127.0.0.1");
        EXPECT_EQ(learned.record.switchPort, 75u);
        EXPECT_EQ(learned.destination, config.switchEndpoint);
        EXPECT_EQ(learned.answer.balanceServer, config.balanceEndpoint);
        EXPECT_STREQ(learned.record.ivrNumber, "111");
        EXPECT_EQ(learned.record.incomingCallsEnabled, 1u);
        EXPECT_EQ(learned.record.prefixLength, 0u);
        EXPECT_TRUE(learned.answer.writeCache);
    }
}

TEST_F(DirectoryServiceTest, FindsTheModeOneFormUnderEveryWireTheRequestMayWear) {
    for (const char* wire : {"add", "xor"}) {
        SCOPED_TRACE(wire);
        configure({"--wire", wire});
        // The first-run record the phone falls back to, and the announced settings.
        ServiceRecord firstRun = ServiceRecord::firstRun(config.deployment);
        const auto announced = candidateWireProfiles(config).front();
        // The request is wrapped both in the settings of the first-run record and in the first
        // announced profile; the service must find the mode one form under either.
        for (const WireSettings& settings : {wireSettingsOf(firstRun), announced.settings()}) {
            const Bytes request = buildMode1Request(false, true);
            const Bytes answer = ask(test::phoneSends(settings, request));
            ASSERT_GT(answer.size(), kMode1HeaderSize);
            // Answers are never disguised: the phone reads them raw.
            EXPECT_STREQ(phoneReads(answer, 1).record.switchHost, "127.0.0.1");
        }
    }
}

TEST_F(DirectoryServiceTest, LaterModeTwoRequestsWithoutAttributesAreAnsweredToo) {
    const Bytes request = buildMode2Request(true, true);
    const Bytes answer = ask(request);
    ASSERT_GT(answer.size(), kMode2HeaderSize);
    EXPECT_STREQ(phoneReads(answer, 2).record.switchHost, "127.0.0.1");
    // The request has no attributes after its header, so attributesEnd stops exactly at the mode
    // two header size.
    auto form = classifyDirectoryRequest(request.data(), request.size(), {});
    EXPECT_EQ(form.mode, 2);
    EXPECT_EQ(form.attributesEnd, kMode2HeaderSize);
}

TEST_F(DirectoryServiceTest, EchoesTheRequestsHeaderWhenToldAndAnnouncesAnotherSwitch) {
    // With echo on, the answer's header is the request's own; the announced switch replaces host
    // and port in the decoded record.
    configure({"--directory-echo-header", "--announce-switch", "127.0.0.9:5080"});
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        const Bytes request =
            mode == 1 ? buildMode1Request(false, true) : buildMode2Request(false, true);
        const std::size_t header = mode == 1 ? kMode1HeaderSize : kMode2HeaderSize;
        const Bytes answer = ask(request);
        ASSERT_GT(answer.size(), header);
        EXPECT_TRUE(std::equal(answer.begin(), answer.begin() + header, request.begin()));
        Learned learned = phoneReads(answer, mode);
        EXPECT_STREQ(learned.record.switchHost, "127.0.0.9");
        EXPECT_EQ(learned.record.switchPort, 5080u);
    }
}

TEST_F(DirectoryServiceTest, AnnouncesEveryConfiguredSetting) {
    configure({"--wire",
               "add",
               "--wire-prefix",
               "a1a2a3",
               "--wire-suffix",
               "b1",
               "--wire-key",
               "0102",
               "--signalling-mode",
               "2",
               "--override",
               "127.0.0.9:7000",
               "--branding",
               "Brand",
               "--banner",
               "Top up now",
               "--sms",
               "127.0.0.1:4000",
               "--topup",
               "127.0.0.1:4001",
               "--balance-server",
               "127.0.0.1:4002",
               "--frames-per-packet",
               "1",
               "--jitter-depth",
               "8",
               "--rtp-prot",
               "--rtp-rand",
               "--rtp-dup",
               "--plain-g729",
               "--media-prefix",
               "c1c2",
               "--incoming-calls",
               "0",
               "--ivr",
               "999",
               "--server-list",
               "127.0.0.20:4101,10.0.0.1:4102"});
    Learned learned = phoneReads(ask(buildMode1Request(false, true)), 1);
    const ServiceRecord& r = learned.record;
    // The announced prefix, not the HTTP line a signalling mode alone would install.
    EXPECT_EQ(Bytes(r.wirePrefix, r.wirePrefix + r.prefixLength), (Bytes{0xa1, 0xa2, 0xa3}));
    EXPECT_EQ(Bytes(r.wireSuffix, r.wireSuffix + r.suffixLength), (Bytes{0xb1}));
    EXPECT_EQ(Bytes(r.wireKey, r.wireKey + r.keyLength), (Bytes{0x01, 0x02}));
    // The wire was configured as add, so the xor transform stays off.
    EXPECT_EQ(r.wireXorMode, 0);
    EXPECT_EQ(r.signallingMode, 2u);
    EXPECT_EQ(formatEndpoint(learned.destination), "127.0.0.9:7000");
    EXPECT_STREQ(r.branding, "Brand");
    EXPECT_EQ(learned.answer.banner, "Top up now");
    EXPECT_EQ(formatEndpoint(*learned.answer.smsServer), "127.0.0.1:4000");
    EXPECT_EQ(formatEndpoint(*learned.answer.topUpServer), "127.0.0.1:4001");
    EXPECT_EQ(formatEndpoint(*learned.answer.balanceServer), "127.0.0.1:4002");
    EXPECT_EQ(r.framesPerPacket, 2u);  // the phone raises it to its minimum
    EXPECT_EQ(r.jitterDepth, 8u);
    EXPECT_EQ(r.rtpProt, 1);
    EXPECT_EQ(r.rtpRand, 1);
    EXPECT_EQ(r.rtpDup, 1);
    EXPECT_EQ(r.plainG729Label, 1);
    EXPECT_EQ(Bytes(r.mediaPrefix, r.mediaPrefix + r.mediaPrefixLength), (Bytes{0xc1, 0xc2}));
    EXPECT_EQ(r.incomingCallsEnabled, 0u);
    EXPECT_STREQ(r.ivrNumber, "999");
    ASSERT_TRUE(learned.answer.serverList);
    auto servers = readServerList(*learned.answer.serverList);
    // The list must hold both entries, including the last one.
    ASSERT_EQ(servers.size(), 2u);  // the last entry too
    EXPECT_EQ(formatEndpoint(servers[0]), "127.0.0.20:4101");
    EXPECT_EQ(formatEndpoint(servers[1]), "10.0.0.1:4102");
}

TEST_F(DirectoryServiceTest, XorWireTurnsThePhonesTransformOn) {
    configure({"--wire", "xor", "--wire-prefix", "000000"});
    Learned learned = phoneReads(ask(buildMode1Request(false, true)), 1);
    EXPECT_EQ(learned.record.wireXorMode, 1);
    // The six hex digits of the prefix give three bytes.
    EXPECT_EQ(learned.record.prefixLength, 3u);
    EXPECT_GE(learned.destination.port, 77);
    // The test expects the destination port to fall within 77 to 96 for this xor setup.
    EXPECT_LE(learned.destination.port, 96);
}

TEST_F(DirectoryServiceTest, SwitchAsTextNamesTheHostButNoPort) {
    configure({"--switch-as-text"});
    Learned learned = phoneReads(ask(buildMode1Request(false, true)), 1);
    EXPECT_STREQ(learned.record.switchHost, "127.0.0.1");
    // With the switch given as text, no port and no destination endpoint are announced.
    EXPECT_EQ(learned.record.switchPort, 0u);
    EXPECT_EQ(learned.destination, Ipv4Endpoint{});
}

TEST_F(DirectoryServiceTest, SilentDirectoryAndRuntDatagramsGetNoAnswer) {
    RecordingSink sink;
    // Every datagram shorter than the mode two header, from 0 bytes up, must go unanswered.
    for (std::size_t n = 0; n < kMode2HeaderSize; ++n)
        deliver(*service, sink, Bytes(n, 0x41), config.deployment.directoryServers[3]);
    EXPECT_TRUE(sink.sent.empty());
    // The same sink is kept, so any answer to the valid request below, sent while the service is
    // silent, would show up.
    configure({"--silent-directory"});
    deliver(*service, sink, buildMode1Request(false, true), config.deployment.directoryServers[3]);
    EXPECT_TRUE(sink.sent.empty());
}

TEST_F(DirectoryServiceTest, ServerListEncodingMatchesThePhonesReader) {
    const std::vector<Ipv4Endpoint> servers = {
        {0x7F000014, 0x0101}, {0xC0A80001, 0xFFFF}, {0x01020304, 0x1234}};
    const Bytes value = encodeServerList(servers);
    // The first byte holds the entry count, 3 here, and no byte of the encoding is zero.
    EXPECT_EQ(value.front(), 3);
    EXPECT_EQ(std::find(value.begin(), value.end(), 0), value.end());
    EXPECT_EQ(readServerList(value), servers);
    // The address digits read the dotted address little-endian: 127.0.0.20 is 335544447.
    EXPECT_EQ(std::string(value.begin() + 2, value.begin() + 11), "335544447");
}

TEST(DirectoryRequestFormTest, ModeOneSignatureAtItsFourPlaces) {
    // The four signature bytes sit at offsets 5, 10, 13 and 18 of a 20-byte header; a 19-byte
    // buffer is too short to hold them.
    Bytes header(20, 0);
    header[5] = 0x03;
    header[10] = 0xA4;
    header[13] = 0x00;
    header[18] = 0xBE;
    EXPECT_TRUE(hasMode1Signature(header.data(), header.size()));
    EXPECT_FALSE(hasMode1Signature(header.data(), 19));
    for (std::size_t at : {5, 10, 13, 18}) {
        Bytes changed = header;
        // Flipping one bit at any single signature offset must break recognition.
        changed[at] ^= 0x10;
        EXPECT_FALSE(hasMode1Signature(changed.data(), changed.size())) << at;
    }
}

TEST(DirectoryRequestFormTest, DescribesOnlyTheRequestsOwnAttributes) {
    seedRand15(7);
    Bytes request = buildMode1Request(false, false);
    ASSERT_EQ(request.size(), 55u);
    // 30 zero bytes are appended after the 55 bytes of the request.
    request.resize(request.size() + 30, 0);  // filler from the phone's work buffer
    auto form = classifyDirectoryRequest(request.data(), request.size(), {});
    EXPECT_EQ(form.mode, 1);
    // wire is nullptr because the request was recognised as it stands, without a wire transform.
    EXPECT_EQ(form.wire, nullptr);
    EXPECT_EQ(form.attributesEnd, 55u);
    // The description starts at offset 20 and covers the attributes up to attributesEnd, reporting
    // the 30 trailing bytes as filler rather than as attributes.
    const std::string text = describeDirectoryDatagram(form.request, 20, form.attributesEnd);
    EXPECT_NE(text.find("0x8000 [5] \"47213\""), std::string::npos) << text;
    EXPECT_NE(text.find("0x9011 [4] \"2.12\""), std::string::npos) << text;
    EXPECT_NE(text.find("+30 bytes of filler"), std::string::npos) << text;
}

}  // namespace
}  // namespace talvo::sim
