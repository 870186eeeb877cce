// The engine against a switch and a directory played by the test itself, byte by byte.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/account_store.h"
#include "engine/directory_request.h"
#include "engine/phone_engine.h"
#include "platform/text_search.h"
#include "platform/udp_socket.h"
#include "platform/win_rand.h"
#include "services/service_framing.h"
#include "tests/support/engine_harness.h"
#include "tests/support/recording_screen.h"
#include "tests/support/sip_texts.h"
#include "tests/support/temp_dir.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

using test::answerTo;
using test::Datagram;
using test::directoryAnswer;
using test::headerValue;
using test::serverAttributes;
using test::testDeployment;
using test::TestPeer;

// Each test plays the directory, the SIP switch and the balance server as its own UDP peers. The
// recording screen collects what the engine displays, and home gives the engine a fresh record
// directory.
class EngineRegistrationTest : public ::testing::Test {
  protected:
    test::TempDir home;
    RecordFiles files{home.prefix()};
    TestPeer directory;
    TestPeer sipSwitch;
    TestPeer balance;
    test::RecordingScreen screen;
    std::unique_ptr<PhoneEngine> engine;

    // The deployment points the engine at the test's directory peer, and the first-run record is
    // written if absent. The account 1001 with PIN 1234 is set before start so the first REGISTER
    // has a user.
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
        // Only the length and a few fixed bytes are checked. The answer is built on the request's
        // own bytes so the engine can pair it with its open request.
        ASSERT_GE(request->bytes.size(), 55u);
        EXPECT_EQ(request->bytes[5], 0x03);
        EXPECT_EQ(request->bytes[10], 0xA4);
        EXPECT_EQ(request->bytes[13], 0x00);
        EXPECT_EQ(request->bytes[18], 0xBE);
        Bytes attributes = serverAttributes(sipSwitch, balance);
        attributes.insert(attributes.end(), extraAttributes.begin(), extraAttributes.end());
        directory.send(request->from, directoryAnswer(request->bytes, attributes));
    }

    // stop runs only when a test created the engine, so a test that fails before startPhone skips
    // it.
    void TearDown() override {
        if (engine) engine->stop();
    }
};

// The first REGISTER carries CSeq 2 and no credentials. After the 401 challenge, the retry carries
// CSeq 3, keeps the From tag and holds MD5 digest credentials with qop=auth chosen from the
// offered list. The 200 then carries the funds header shown as the balance.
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

    sipSwitch.send(first->from, answerTo(*first, "401 Unauthorized",
                                         "WWW-Authenticate: Digest realm=\"talvo\", "
                                         "nonce=\"n0nce\", qop=\"auth,auth-int\"\r\n"
                                         "Content-Length: 0\r\n\r\n"));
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
                   answerTo(*second, "200 OK",
                            "Min-Expires: 120\r\n"
                            "PortaBilling: available-funds:12.50 Currency=USD\r\n\r\n"));
    ASSERT_TRUE(screen.waitFor("status: Registered"));
    EXPECT_TRUE(screen.has("balance: 12.50 USD"));

    // The balance server is asked once registration is accepted, and its answer shown.
    auto query = balance.receive();
    ASSERT_TRUE(query);
    ASSERT_GE(query->bytes.size(), 4u);
    EXPECT_EQ(query->bytes[0], 0x02);
    EXPECT_EQ(query->bytes[1], 0x01);
    // The balance server's text answer replaces the balance taken from the 200.
    balance.send(query->from, std::string("Balance: 7.25 USD"));
    EXPECT_TRUE(screen.waitFor("balance: 7.25 USD"));

    // Registration also writes the service cache as a full image, and its switch host and port
    // must be the ones the directory named.
    auto cache = files.readWhole(kServiceCacheFile);
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->size(), ServiceRecord::kImageSize);
    ServiceRecord cached;
    cached.overlayImage(cache->data(), cache->size());
    EXPECT_STREQ(cached.switchHost, "127.0.0.1");
    EXPECT_EQ(cached.switchPort, sipSwitch.port());
}

// A 403 shows Invalid Login, yet a REGISTER with CSeq 3 arrives within 5 s, so the refusal does
// not stop the schedule.
TEST_F(EngineRegistrationTest, FailureStatusShowsInvalidLoginAndKeepsTrying) {
    startPhone();
    answerDirectory();
    auto first = sipSwitch.receive();
    ASSERT_TRUE(first);
    sipSwitch.send(first->from, answerTo(*first, "403 Forbidden", "\r\n"));
    EXPECT_TRUE(screen.waitFor("status: Invalid Login"));
    auto again = sipSwitch.receive(5s);
    ASSERT_TRUE(again) << "registration goes on after a refusal";
    EXPECT_EQ(headerValue(again->text(), "CSeq: "), "3 REGISTER");
}

// The answer copies every header of the real REGISTER and goes to the engine's own socket. Only
// its sender differs, so the unchanged status shows that answers are filtered by source address.
TEST_F(EngineRegistrationTest, DatagramsFromUnknownSendersAreDropped) {
    startPhone();
    answerDirectory();
    auto first = sipSwitch.receive();
    ASSERT_TRUE(first);
    TestPeer stranger;
    stranger.send(first->from, answerTo(*first, "200 OK", "\r\n"));
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(screen.has("status: Registered"));
}

// A challenge naming the REGISTER `request`, with a fresh nonce (and "stale=true" if asked).
std::string challengeTo(const Datagram& request, const std::string& nonce, bool stale = false) {
    return answerTo(request, "401 Unauthorized",
                    "WWW-Authenticate: Digest realm=\"talvo\", nonce=\"" + nonce + "\"" +
                        (stale ? ", stale=true" : "") + "\r\nContent-Length: 0\r\n\r\n");
}

// A challenge to an unauthenticated REGISTER is answered at once. A challenge to one that already
// carried credentials is a refusal: the status says so and the retry waits registerBackoffMs,
// first 3000 ms. That is why nothing arrives within 2 s but a REGISTER does within the next 3 s.
TEST_F(EngineRegistrationTest, RefusedPinIsToldAndTriedAgainOnlyAfterAGrowingWait) {
    startPhone();
    answerDirectory();
    auto first = sipSwitch.receiveStarting("REGISTER ");
    ASSERT_TRUE(first);
    // A REGISTER without credentials is answered at once.
    sipSwitch.send(first->from, challengeTo(*first, "n1"));
    auto second = sipSwitch.receiveStarting("REGISTER ", 1s);
    ASSERT_TRUE(second);
    ASSERT_NE(second->text().find("Authorization: "), std::string::npos);
    // The credentials were refused: said on the display, and no REGISTER for a while.
    sipSwitch.send(second->from, challengeTo(*second, "n2"));
    EXPECT_TRUE(screen.waitFor("status: Invalid Login", 2s));
    EXPECT_FALSE(sipSwitch.receiveStarting("REGISTER ", 2s)) << "a refused PIN is not resent";
    auto third = sipSwitch.receiveStarting("REGISTER ", 3s);
    ASSERT_TRUE(third) << "tried again after the retry interval";
    EXPECT_NE(headerValue(third->text(), "Authorization: ").find("nonce=\"n2\""), std::string::npos)
        << "the later try answers the latest challenge";

    // Each further refusal triples the wait, up to ten minutes; a repeated challenge to a
    // REGISTER already refused counts once. (The test cuts each wait short.)
    std::vector<long> waits;
    Datagram last = *third;
    // Each round records the wait and sends the same challenge twice, so the duplicate can be seen
    // to count once. It then lets both arrive and cuts the wait short with retryRegistrationNow.
    // The wait triples per refusal and is capped, so 243000 times 3 = 729000 becomes 600000.
    for (int i = 0; i < 6; ++i) {
        waits.push_back(engine->snapshot().registerBackoffMs);
        std::string challenge = challengeTo(last, "m" + std::to_string(i));
        sipSwitch.send(last.from, challenge);
        sipSwitch.send(last.from, challenge);
        std::this_thread::sleep_for(200ms);
        engine->retryRegistrationNow();
        auto next = sipSwitch.receiveStarting("REGISTER ", 3s);
        ASSERT_TRUE(next);
        last = *next;
    }
    waits.push_back(engine->snapshot().registerBackoffMs);
    EXPECT_EQ(waits, (std::vector<long>{3000, 9000, 27000, 81000, 243000, 600000, 600000}));

    // A newly entered PIN is tried at once (as the account dialog does), from a fresh
    // challenge.
    engine->setAccount(AccountBlock::fromLogin("1001", "4321", ""));
    engine->sendRegistration();
    auto fresh = sipSwitch.receiveStarting("REGISTER ", 1s);
    ASSERT_TRUE(fresh);
    // No Authorization here means that credentials built for the old challenge are not reused with
    // the new PIN.
    EXPECT_EQ(fresh->text().find("Authorization: "), std::string::npos);
}

// stale=true marks the nonce as expired, not the credentials as wrong. The engine therefore
// answers it at once without showing a refusal, and acceptance leaves registerBackoffMs at 0.
TEST_F(EngineRegistrationTest, StaleNonceIsAnsweredAtOnceAndAcceptanceEndsTheWait) {
    startPhone();
    answerDirectory();
    auto first = sipSwitch.receiveStarting("REGISTER ");
    ASSERT_TRUE(first);
    sipSwitch.send(first->from, challengeTo(*first, "n1"));
    auto second = sipSwitch.receiveStarting("REGISTER ", 1s);
    ASSERT_TRUE(second);
    sipSwitch.send(second->from, challengeTo(*second, "n2", true));
    auto third = sipSwitch.receiveStarting("REGISTER ", 1s);
    ASSERT_TRUE(third) << "a stale nonce is no refusal";
    EXPECT_FALSE(screen.has("status: Invalid Login"));
    sipSwitch.send(third->from, answerTo(*third, "200 OK", "\r\n"));
    ASSERT_TRUE(screen.waitFor("status: Registered"));
    EXPECT_EQ(engine->snapshot().registerBackoffMs, 0);
}

TEST_F(EngineRegistrationTest, AnswersToOtherRegistersChangeNothing) {
    startPhone();
    answerDirectory();
    auto first = sipSwitch.receiveStarting("REGISTER ");
    ASSERT_TRUE(first);
    std::string ok = answerTo(*first, "200 OK", "\r\n");
    // The first character of each value changed to another one (never to itself).
    auto changeFirst = [](std::string text, std::string_view header) {
        // The header must be present in the answer; for example, "CSeq: 2 REGISTER" becomes "CSeq:
        // 9 REGISTER".
        char& c = text[text.find(header) + header.size()];
        c = c == '9' ? '8' : '9';
        return text;
    };
    std::string otherCallId = changeFirst(ok, "Call-ID: ");
    std::string otherCSeq = changeFirst(ok, "CSeq: ");
    // Each altered answer differs from the open REGISTER in one value, so neither may complete
    // registration, while the unaltered one sent afterwards must.
    sipSwitch.send(first->from, otherCallId);
    sipSwitch.send(first->from, otherCSeq);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(screen.has("status: Registered"));
    sipSwitch.send(first->from, ok);
    EXPECT_TRUE(screen.waitFor("status: Registered"));
}

TEST_F(EngineRegistrationTest, DirectoryAnswerIsTakenFromItsServerInItsFormAndOnlyOnce) {
    startPhone();
    auto request = directory.receive();
    ASSERT_TRUE(request);
    // From another address, keyed even with the request's own header: a forgery.
    TestPeer stranger;
    // The forgery is built from the real request's bytes, so only its sender address tells it
    // apart.
    Bytes forged;
    appendAttribute(forged, 0x8004, "Forged banner");
    stranger.send(request->from, directoryAnswer(request->bytes, forged));

    // The server answers keyed with a header of its own, as directory servers may.
    Bytes ownHeader(kMode1HeaderSize);
    // XOR with 0xA5 changes every byte, so this header shares no byte with the request's. The
    // answer is still accepted because it comes from the asked server while the request is open.
    for (std::size_t i = 0; i < ownHeader.size(); ++i)
        ownHeader[i] = static_cast<std::uint8_t>(request->bytes[i] ^ 0xA5);
    Bytes real = serverAttributes(sipSwitch, balance);
    // Text registration: later directory answers would still be read, were they taken.
    const std::uint8_t textRegistration[2] = {0, 2};
    appendAttribute(real, 0x8011, textRegistration, sizeof textRegistration);
    directory.send(request->from, directoryAnswer(ownHeader, real));
    ASSERT_TRUE(screen.waitFor("banner: Welcome to TALVO"));

    // A second answer to the same request, whatever its key.
    Bytes second;
    appendAttribute(second, 0x8004, "Second banner");
    // Both repeats come from the real server after its one request was already answered, so
    // neither may reach the screen.
    directory.send(request->from, directoryAnswer(request->bytes, second));
    directory.send(request->from, directoryAnswer(ownHeader, second));
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(screen.has("banner: Forged banner"));
    EXPECT_FALSE(screen.has("banner: Second banner"));
}

// A phone registered with credentials of challenge "n1"; returns the accepted REGISTER.
Datagram registerWithChallenge(TestPeer& sipSwitch, test::RecordingScreen& screen) {
    auto first = sipSwitch.receiveStarting("REGISTER ");
    EXPECT_TRUE(first);
    // On failure the EXPECT above records it, and an empty Datagram is returned so the caller
    // carries on.
    if (!first) return {};
    sipSwitch.send(first->from, challengeTo(*first, "n1"));
    auto second = sipSwitch.receiveStarting("REGISTER ", 1s);
    EXPECT_TRUE(second);
    if (!second) return {};
    sipSwitch.send(second->from, answerTo(*second, "200 OK", "\r\n"));
    EXPECT_TRUE(screen.waitFor("status: Registered"));
    return *second;
}

// Credentials stored with nonce n1 meet a challenge with a different nonce and no stale flag. A
// nonce other than the one the credentials were made with is answered at once and is not taken as
// a refusal.
TEST_F(EngineRegistrationTest, RestartedSwitchsNewNonceIsAnsweredOnceWithoutARefusal) {
    startPhone();
    answerDirectory();
    registerWithChallenge(sipSwitch, screen);
    // The refresh (the registration schedule's, 45 s on) meets a switch that restarted: it
    // knows nothing of nonce n1 and challenges afresh, without "stale".
    engine->sendRegistration();
    auto refresh = sipSwitch.receiveStarting("REGISTER ", 1s);
    ASSERT_TRUE(refresh);
    EXPECT_NE(headerValue(refresh->text(), "Authorization: ").find("nonce=\"n1\""),
              std::string::npos);
    sipSwitch.send(refresh->from, challengeTo(*refresh, "r1"));
    auto answer = sipSwitch.receiveStarting("REGISTER ", 1s);
    ASSERT_TRUE(answer) << "a new nonce to stored credentials is answered at once";
    EXPECT_NE(headerValue(answer->text(), "Authorization: ").find("nonce=\"r1\""),
              std::string::npos);
    sipSwitch.send(answer->from, answerTo(*answer, "200 OK", "\r\n"));
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(screen.has("status: Invalid Login"));
    EXPECT_TRUE(engine->snapshot().registered);
    EXPECT_EQ(engine->snapshot().registerBackoffMs, 0);
}

// A challenge repeating the nonce the stored credentials were made with is a refusal: Invalid
// Login and no immediate REGISTER.
TEST_F(EngineRegistrationTest, NewNonceIsAnsweredOnlyOnceAndTheSameNonceIsARefusal) {
    startPhone();
    answerDirectory();
    registerWithChallenge(sipSwitch, screen);
    // Stored credentials challenged with the nonce they were made with: refused.
    engine->sendRegistration();
    auto refresh = sipSwitch.receiveStarting("REGISTER ", 1s);
    ASSERT_TRUE(refresh);
    sipSwitch.send(refresh->from, challengeTo(*refresh, "n1"));
    EXPECT_TRUE(screen.waitFor("status: Invalid Login", 2s));
    EXPECT_FALSE(sipSwitch.receiveStarting("REGISTER ", 1s));
    // firstWait is the wait after one refusal, and the next refusal must make it three times as
    // long.
    long firstWait = engine->snapshot().registerBackoffMs;

    // After the wait, the answer to the new nonce, challenged again: refused, not answered.
    engine->retryRegistrationNow();
    auto retry = sipSwitch.receiveStarting("REGISTER ", 3s);
    ASSERT_TRUE(retry);
    sipSwitch.send(retry->from, challengeTo(*retry, "n2"));
    EXPECT_FALSE(sipSwitch.receiveStarting("REGISTER ", 1s)) << "credentials of the nonce just "
                                                                "offered, refused: no new try";
    EXPECT_EQ(engine->snapshot().registerBackoffMs, 3 * firstWait) << "a second refusal";
}

// Acceptance after a 403 must show Registered a second time, and as the latest status line, not
// merely leave the earlier one in place.
TEST_F(EngineRegistrationTest, AcceptanceAfterARefusalSaysRegisteredAgain) {
    startPhone();
    answerDirectory();
    auto first = sipSwitch.receiveStarting("REGISTER ");
    ASSERT_TRUE(first);
    sipSwitch.send(first->from, answerTo(*first, "200 OK", "\r\n"));
    ASSERT_TRUE(screen.waitFor("status: Registered"));
    engine->sendRegistration();
    auto refresh = sipSwitch.receiveStarting("REGISTER ", 1s);
    ASSERT_TRUE(refresh);
    sipSwitch.send(refresh->from, answerTo(*refresh, "403 Forbidden", "\r\n"));
    ASSERT_TRUE(screen.waitFor("status: Invalid Login"));
    engine->sendRegistration();
    auto next = sipSwitch.receiveStarting("REGISTER ", 1s);
    ASSERT_TRUE(next);
    sipSwitch.send(next->from, answerTo(*next, "200 OK", "\r\n"));
    EXPECT_TRUE(screen.waitForTimes("status: Registered", 2));
    std::string lastStatus;
    for (const std::string& line : screen.lines())
        if (line.starts_with("status: ")) lastStatus = line;
    EXPECT_EQ(lastStatus, "status: Registered");
}

TEST(EngineStartTest, MediaPortDrawsComeInTheirOwnOrder) {
    // Each engine draws on its own thread's sequence, from its start: the SIP port, then the
    // two terms of the media port, small term first.
    int expectedSip = 0;
    int expectedMedia = 0;
    // The expected values are drawn on a fresh thread, so they follow the same per-thread sequence
    // the engine's constructor uses on its own fresh thread. The SIP port is rand15() % 55530 +
    // 1000, that is 1000 to 56529. The media port is a draw modulo 97 plus a draw modulo 65530,
    // redrawn while it equals the SIP port.
    std::thread([&] {
        expectedSip = rand15() % 55530 + 1000;
        do {
            int low = rand15() % 97;
            int high = rand15() % 65530;
            expectedMedia = low + high;
        } while (expectedMedia == expectedSip);
    }).join();
    test::TempDir dir;
    test::RecordingScreen screen;
    int sip = 0;
    int media = 0;
    std::thread([&] {
        // Only the constructor runs and start is never called, so the ports are already drawn at
        // construction.
        PhoneEngine engine(testDeployment({test::kLoopback, 9}), RecordFiles(dir.prefix()), screen);
        sip = engine.localSipPort();
        media = engine.localMediaPort();
    }).join();
    EXPECT_EQ(sip, expectedSip);
    EXPECT_EQ(media, expectedMedia);
}

}  // namespace
}  // namespace talvo
