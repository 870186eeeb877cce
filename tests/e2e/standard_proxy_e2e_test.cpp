// Console phones through a registrar and proxy this project did not write: Kamailio, from the
// system's packages, with digest authentication (qop) of every REGISTER and INVITE, re-INVITEs
// included, and loose record-routing. The substitute operator plays only the directory (with
// answers keyed by headers of its own) and the balance server; it announces Kamailio as the
// switch.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/engine_harness.h"
#include "tests/support/kamailio_proxy.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;
using test::headerValue;

class StandardProxyE2eTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (auto why = test::KamailioProxy::unavailable())
            GTEST_SKIP() << "Kamailio cannot run here: " << *why;
        // The proxy takes a spare endpoint of the operator's block of ports.
        ASSERT_TRUE(op.start({"--announce-switch", "@spare-1"}));
        ASSERT_TRUE(proxy.start(op.spareEndpoint(1).port, {{"1001", "1234"}, {"1002", "1234"}},
                                refuser.port()))
            << "Kamailio did not come up";
        a = phone("1001");
        b = phone("1002");
    }

    std::string homeOf(const std::string& user) { return op.directory() + "/home-" + user; }

    std::unique_ptr<test::PhoneProcess> phone(const std::string& user) {
        std::filesystem::create_directories(homeOf(user));
        auto p = std::make_unique<test::PhoneProcess>();
        EXPECT_TRUE(
            p->start(op, homeOf(user), {"--user", user, "--password", "1234", "--audio", "null"}));
        EXPECT_TRUE(p->waitFor("status: Registered", 15s)) << p->output();
        return p;
    }

    // 1001 calls 1002, who answers.
    void connect() {
        a->command("dial 1002");
        ASSERT_TRUE(b->waitFor("incoming: 1001")) << b->output();
        b->command("answer");
        ASSERT_TRUE(a->waitFor("status: Connected")) << a->output();
        ASSERT_TRUE(b->waitFor("status: Connected")) << b->output();
    }

    test::OperatorFixture op;
    test::TestPeer refuser;
    test::KamailioProxy proxy;
    std::unique_ptr<test::PhoneProcess> a;
    std::unique_ptr<test::PhoneProcess> b;
};

struct ProxyCallCase {
    std::string name;
    bool calleeHangsUp = false;
    bool holdFirst = false;
};

void PrintTo(const ProxyCallCase& c, std::ostream* out) {
    *out << c.name;
}

class ProxiedCallTest : public StandardProxyE2eTest,
                        public ::testing::WithParamInterface<ProxyCallCase> {};

TEST_P(ProxiedCallTest, HoldIsTakenEndToEndAndEitherSidesByeEndsTheCallOnBoth) {
    ASSERT_NO_FATAL_FAILURE(connect());
    test::PhoneProcess& ender = GetParam().calleeHangsUp ? *b : *a;
    test::PhoneProcess& other = GetParam().calleeHangsUp ? *a : *b;
    if (GetParam().holdFirst) {
        // Each re-INVITE is challenged by the proxy, answered with credentials, and taken by
        // the far phone: the 200 says "Hold" again, then "Connected".
        ender.command("hold");
        ASSERT_TRUE(ender.waitFor("status: Hold")) << ender.output();
        ASSERT_TRUE(ender.waitFor("status: Hold")) << ender.output();
        ender.command("hold");
        ASSERT_TRUE(ender.waitFor("status: UnHold")) << ender.output();
        ASSERT_TRUE(ender.waitFor("status: Connected")) << ender.output();
        EXPECT_EQ(ender.output().find("Failed"), std::string::npos) << ender.output();
    }
    ender.command("hangup");
    EXPECT_TRUE(ender.waitFor("status: Call Disconnected")) << ender.output();
    EXPECT_TRUE(other.waitFor("status: Call Disconnected")) << other.output();
    // Both are free for the next call.
    b->command("dial 1001");
    EXPECT_TRUE(a->waitFor("incoming: 1002")) << a->output();
}

INSTANTIATE_TEST_SUITE_P(WhoEnds, ProxiedCallTest,
                         ::testing::Values(ProxyCallCase{"CallerEnds", false, false},
                                           ProxyCallCase{"CalleeEnds", true, false},
                                           ProxyCallCase{"CallerEndsAfterAHold", false, true},
                                           ProxyCallCase{"CalleeEndsAfterAHold", true, true}),
                         [](const auto& test) { return test.param.name; });

TEST_F(StandardProxyE2eTest, CancelOfARingingCallIsAMissedCallForTheCallee) {
    a->command("dial 1002");
    ASSERT_TRUE(b->waitFor("incoming: 1001")) << b->output();
    a->command("hangup");
    EXPECT_TRUE(a->waitFor("status: Call Disconnected")) << a->output();
    EXPECT_TRUE(b->waitFor("status: Missed Call")) << b->output();
}

// Phones just started read nearly the same process clock, and phones behind two routers often
// share a private address: what names their calls must still differ, or the proxy takes one
// phone's INVITE for a repeat of the other's (same Call-ID, CSeq and, one time in thirty, the
// same branch) and answers it with the other call's 200 OK.
TEST_F(StandardProxyE2eTest, PhonesOnOneAddressNameTheirCallsApart) {
    std::vector<std::string> callIds;
    for (const auto& [phone, user] : {std::pair{a.get(), "1001"}, std::pair{b.get(), "1002"}}) {
        phone->command("dial 488");
        // The proxy may still repeat the first phone's INVITE: each phone's is told by its From.
        std::optional<test::Datagram> invite;
        while ((invite = refuser.receiveStarting("INVITE ", 10s)) &&
               headerValue(invite->text(), "From: ").find(std::string("<sip:") + user + "@") ==
                   std::string::npos) {
        }
        ASSERT_TRUE(invite) << phone->output();
        callIds.push_back(headerValue(invite->text(), "Call-ID: "));
        phone->command("hangup");
        EXPECT_TRUE(phone->waitFor("status: Call Disconnected")) << phone->output();
    }
    ASSERT_NE(callIds[0].find('@'), std::string::npos) << callIds[0];
    EXPECT_NE(callIds[0], callIds[1]);
}

TEST_F(StandardProxyE2eTest, CalleesRefusalEndsTheCall) {
    a->command("dial 488");
    auto invite = refuser.receiveStarting("INVITE ", 10s);
    ASSERT_TRUE(invite) << a->output();
    std::string text = invite->text();
    std::string vias;
    for (std::size_t at = 0; (at = text.find("\r\nVia: ", at)) != std::string::npos; at += 2)
        vias += text.substr(at + 2, text.find("\r\n", at + 2) - at - 2) + "\r\n";
    refuser.send(invite->from,
                 "SIP/2.0 488 Not Acceptable Here\r\n" + vias + "From: " +
                     headerValue(text, "From: ") + "\r\nTo: " + headerValue(text, "To: ") +
                     ";tag=refuser1\r\nCall-ID: " + headerValue(text, "Call-ID: ") +
                     "\r\nCSeq: " + headerValue(text, "CSeq: ") + "\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(a->waitFor("status: Call Disconnected")) << a->output();
    EXPECT_TRUE(refuser.receiveStarting("ACK ", 5s)) << "the proxy acknowledged the refusal";
}

}  // namespace
}  // namespace talvo
