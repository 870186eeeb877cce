// The engine against a switch and a directory played by the test itself, byte by byte.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/account_store.h"
#include "engine/directory_request.h"
#include "engine/phone_engine.h"
#include "platform/udp_socket.h"
#include "sip/text_ops.h"
#include "tests/support/engine_harness.h"
#include "tests/support/recording_screen.h"
#include "tests/support/temp_dir.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

using test::Datagram;
using test::directoryAnswer;
using test::headerValue;
using test::serverAttributes;
using test::testDeployment;
using test::TestPeer;

class EngineRegistrationTest : public ::testing::Test {
  protected:
    test::TempDir home;
    RecordFiles files{home.prefix()};
    TestPeer directory;
    TestPeer sipSwitch;
    TestPeer balance;
    test::RecordingScreen screen;
    std::unique_ptr<PhoneEngine> engine;

    void startPhone() {
        Deployment deployment = testDeployment(directory.endpoint());
        writeFirstRunRecordIfMissing(files, deployment);
        engine = std::make_unique<PhoneEngine>(deployment, files, screen);
        engine->setAccount(AccountBlock::fromLogin("1001", "1234", ""));
        engine->start();
    }

    // Answers the first directory request with the switch and balance server.
    void answerDirectory(Bytes extraAttributes = {}) {
        auto request = directory.receive();
        ASSERT_TRUE(request);
        ASSERT_GE(request->bytes.size(), 55u);
        EXPECT_EQ(request->bytes[5], 0x03);
        EXPECT_EQ(request->bytes[10], 0xA4);
        EXPECT_EQ(request->bytes[13], 0x00);
        EXPECT_EQ(request->bytes[18], 0xBE);
        Bytes attributes = serverAttributes(sipSwitch, balance);
        attributes.insert(attributes.end(), extraAttributes.begin(), extraAttributes.end());
        directory.send(request->from, directoryAnswer(request->bytes, attributes));
    }

    void TearDown() override {
        if (engine) engine->stop();
    }
};

TEST_F(EngineRegistrationTest, RegistersThroughDigestChallengeAndShowsBalance) {
    startPhone();
    answerDirectory();
    ASSERT_TRUE(screen.waitFor("banner: Welcome to TALVO"));

    auto first = sipSwitch.receive();
    ASSERT_TRUE(first);
    std::string text = first->text();
    std::string host = "127.0.0.1:" + std::to_string(sipSwitch.port());
    EXPECT_TRUE(text.starts_with("REGISTER sip:" + host + " SIP/2.0\r\nVia: SIP/2.0/UDP "));
    EXPECT_EQ(headerValue(text, "CSeq: "), "2 REGISTER");
    EXPECT_EQ(headerValue(text, "To: "), "<sip:1001@" + host + ">");
    EXPECT_NE(text.find(">;expires=60\r\n"), std::string::npos);
    EXPECT_EQ(text.find("Authorization"), std::string::npos);
    EXPECT_TRUE(text.ends_with("Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n"));
    EXPECT_TRUE(screen.has("status: Registering..."));

    sipSwitch.send(first->from,
                   "SIP/2.0 401 Unauthorized\r\nCSeq: 2 REGISTER\r\n"
                   "WWW-Authenticate: Digest realm=\"talvo\", nonce=\"n0nce\", "
                   "qop=\"auth,auth-int\"\r\nContent-Length: 0\r\n\r\n");
    auto second = sipSwitch.receive();
    ASSERT_TRUE(second);
    text = second->text();
    EXPECT_EQ(headerValue(text, "CSeq: "), "3 REGISTER");
    EXPECT_EQ(headerValue(text, "From: "), headerValue(first->text(), "From: "))
        << "the retry keeps its tag";
    std::string auth = headerValue(text, "Authorization: ");
    EXPECT_TRUE(
        auth.starts_with("Digest username=\"1001\", realm=\"talvo\", nonce=\"n0nce\", "
                         "nc=00005000, cnonce=\"5d1e73a0\", qop=auth, uri=\"sip:" +
                         host + "\",algorithm=MD5,response=\""))
        << auth;

    sipSwitch.send(second->from,
                   "SIP/2.0 200 OK\r\nCSeq: 3 REGISTER\r\nMin-Expires: 120\r\n"
                   "PortaBilling: available-funds:12.50 Currency=USD\r\n\r\n");
    ASSERT_TRUE(screen.waitFor("status: Registered"));
    EXPECT_TRUE(screen.has("balance: 12.50 USD"));

    // The balance server is asked once registration is accepted, and its answer shown.
    auto query = balance.receive();
    ASSERT_TRUE(query);
    ASSERT_GE(query->bytes.size(), 4u);
    EXPECT_EQ(query->bytes[0], 0x02);
    EXPECT_EQ(query->bytes[1], 0x01);
    balance.send(query->from, std::string("Balance: 7.25 USD"));
    EXPECT_TRUE(screen.waitFor("balance: 7.25 USD"));

    auto cache = files.readWhole(kServiceCacheFile);
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->size(), ServiceRecord::kImageSize);
    ServiceRecord cached;
    cached.overlayImage(cache->data(), cache->size());
    EXPECT_STREQ(cached.switchHost, "127.0.0.1");
    EXPECT_EQ(cached.switchPort, sipSwitch.port());
}

TEST_F(EngineRegistrationTest, FailureStatusShowsInvalidLoginAndKeepsTrying) {
    startPhone();
    answerDirectory();
    auto first = sipSwitch.receive();
    ASSERT_TRUE(first);
    sipSwitch.send(first->from, "SIP/2.0 403 Forbidden\r\nCSeq: 2 REGISTER\r\n\r\n");
    EXPECT_TRUE(screen.waitFor("status: Invalid Login"));
    auto again = sipSwitch.receive(5s);
    ASSERT_TRUE(again) << "registration goes on after a refusal";
    EXPECT_EQ(headerValue(again->text(), "CSeq: "), "3 REGISTER");
}

TEST_F(EngineRegistrationTest, DatagramsFromUnknownSendersAreDropped) {
    startPhone();
    answerDirectory();
    auto first = sipSwitch.receive();
    ASSERT_TRUE(first);
    TestPeer stranger;
    stranger.send(first->from, "SIP/2.0 200 OK\r\nCSeq: 2 REGISTER\r\n\r\n");
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(screen.has("status: Registered"));
}

}  // namespace
}  // namespace talvo
