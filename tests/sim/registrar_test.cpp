/*
 * Exercises Registrar in process, with PhoneRegistration building requests and reading answers the
 * way the phone does. Each next() sends a REGISTER with a higher CSeq and, once read() has stored
 * a 401 or 407 challenge in `digest`, adds the matching Authorization line, so the calls alternate
 * next, answer, read. The tests cover accepted digests and refreshes, endless challenges,
 * option-driven headers, refused credentials, nonces this registrar never issued, and minimum
 * expiry. The last test covers the text registration form, whose steps share one registrar's
 * state.
 */
#include "sim/registrar.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/text_search.h"
#include "sip/billing.h"
#include "sip/digest.h"
#include "sip/sip_requests.h"
#include "tests/sim/sim_test_support.h"

namespace talvo::sim {
namespace {

using test::kPhone;
using test::testConfig;

const Ipv4Endpoint kSwitch{test::kLoopback, 75};

// A phone's side of the registration dialogue, written with the phone's own builders.
class PhoneRegistration {
  public:
    explicit PhoneRegistration(std::string user = "1001", std::string pin = "1234")
        : pin_(std::move(pin)) {
        identity_.switchHost = "127.0.0.1";
        identity_.switchPort = 75;
        identity_.userName = user;
        identity_.callerId = user;
        identity_.localAddress = "127.0.0.1";
        identity_.localSipPort = 1041;
    }

    // CSeq is incremented before use, so with cseq_ starting at 1 the first request carries 2 and
    // its retry 3. An Authorization line is added only while a challenge is pending. A parse
    // failure fails the test and returns an empty datagram.
    SipDatagram next(unsigned long expiry = 60) {
        std::string authorization;
        if (digest.registerAuthPending)
            authorization = buildAuthorizationLine(digest, true, identity_.userName, pin_,
                                                   switchHostText(identity_), "");
        RegisterParams params;
        params.registerTag = "111123";
        params.branch = "z9hG4bK21042";
        params.registerIdCounter = 777;
        params.registerCSeq = ++cseq_;
        params.expiry = expiry;
        params.authorizationLine = authorization;
        text = buildRegister(identity_, params);
        auto parsed = parseSipDatagram(text);
        EXPECT_TRUE(parsed) << text;
        return parsed.value_or(SipDatagram{});
    }

    // Reads the switch's answer as the phone does; its status.
    int read(const std::string& answer) {
        // Characters 8 to 10 of "SIP/2.0 401 ..." are the status code; only 401 and 407 feed the
        // digest state.
        const int status = std::stoi(answer.substr(8, 3));
        if (status == 401 || status == 407) readChallenge(answer, status, digest);
        return status;
    }

    DigestState digest;
    std::string text;

  private:
    SipIdentity identity_;
    std::string pin_;
    unsigned long cseq_ = 1;
};

TEST(RegistrarTest, ChallengesThenAcceptsThePhonesDigestOnEveryRefresh) {
    const OperatorConfig config = testConfig();
    Registrar registrar(config);
    PhoneRegistration phone;
    const std::string challenge = registrar.answerRegister(phone.next(), kPhone, kSwitch);
    EXPECT_EQ(challenge.rfind("SIP/2.0 401 Unauthorized\r\nWWW-Authenticate: Digest ", 0), 0u)
        << challenge;
    ASSERT_EQ(phone.read(challenge), 401);
    EXPECT_EQ(phone.digest.realm, Registrar::kRealm);
    EXPECT_EQ(phone.digest.qop, "auth");
    EXPECT_EQ(phone.digest.nonce.size(), 32u);
    EXPECT_NE(containsNoCase(challenge, "CSeq: 2 REGISTER\r\n"), kNotFound);

    // One stored challenge answers all three refreshes without a new 401, so the registrar keeps
    // accepting rising nonce counts on the same nonce.
    for (int refresh = 0; refresh < 3; ++refresh) {
        const std::string ok = registrar.answerRegister(phone.next(), kPhone, kSwitch);
        ASSERT_EQ(phone.read(ok), 200) << ok;
        EXPECT_EQ(billingBalanceText(ok), "Balance: 12.50 USD");
        EXPECT_NE(containsNoCase(ok, "Contact: 1001 <sip:1001@127.0.0.1:1041>;expires=60\r\n"),
                  kNotFound)
            << ok;
        EXPECT_NE(containsNoCase(ok, " REGISTER\r\n"), kNotFound);
        EXPECT_NE(containsNoCase(ok, "To: <sip:1001@127.0.0.1:75>;tag="), kNotFound);
    }
    // After the three authorized requests the phone's nonce count stands at 5003.
    EXPECT_EQ(phone.digest.registerNc, 5003u);
    const Registration* registered = registrar.registrations().find("1001");
    ASSERT_NE(registered, nullptr);
    // The registration records which peer sent the request and which local endpoint received it.
    EXPECT_EQ(registered->peer, kPhone);
    EXPECT_EQ(registered->local, kSwitch);
    EXPECT_FALSE(registered->textMode);
}

// A registrar that refuses every PIN: the right digest is challenged again, each time with a
// nonce of its own, and nothing is registered.
TEST(RegistrarTest, ChallengeForeverChallengesEvenTheRightDigestWithAFreshNonce) {
    for (const char* status : {"401", "407"}) {
        SCOPED_TRACE(status);
        const OperatorConfig config = testConfig({"--challenge-forever", "--challenge", status});
        Registrar registrar(config);
        PhoneRegistration phone;
        std::vector<std::string> nonces;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const std::string answer = registrar.answerRegister(phone.next(), kPhone, kSwitch);
            ASSERT_EQ(phone.read(answer), std::stoi(status)) << answer;
            // Only the first attempt lacks a response= field, since no challenge has been read
            // yet; every later attempt answers the previous challenge and is still refused.
            EXPECT_EQ(attempt > 0, containsNoCase(phone.text, "response=\"") != kNotFound);
            // Each nonce must differ from all the earlier ones.
            EXPECT_EQ(std::count(nonces.begin(), nonces.end(), phone.digest.nonce), 0);
            nonces.push_back(phone.digest.nonce);
        }
        EXPECT_EQ(registrar.registrations().find("1001"), nullptr);
    }
}

TEST(RegistrarTest, ChallengeAndBillingFollowTheOptions) {
    struct Case {
        std::vector<std::string> args;
        const char* challengeStart;
        const char* balance;  // nullptr: no billing header
        std::optional<int> minExpires;
    };
    const Case cases[] = {
        {{"--challenge", "407", "--opaque"},
         "SIP/2.0 407 Proxy Authentication Required\r\n"
         "Proxy-Authenticate: Digest ",
         "Balance: 12.50 USD",
         std::nullopt},
        {{"--qop", "none", "--billing", "porta", "--account", "1001:1234:0.75"},
         "SIP/2.0 401 Unauthorized\r\n",
         "Balance: 0.75 USD",
         std::nullopt},
        {{"--billing", "none", "--min-expires", "120"}, "SIP/2.0 401 ", nullptr, 120},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE reads two arguments, so every case needs at least two.
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const OperatorConfig config = testConfig(c.args);
        Registrar registrar(config);
        PhoneRegistration phone;
        const std::string challenge = registrar.answerRegister(phone.next(), kPhone, kSwitch);
        EXPECT_EQ(challenge.rfind(c.challengeStart, 0), 0u) << challenge;
        phone.read(challenge);
        // The challenge carries opaque and qop exactly when the parsed options ask for them.
        EXPECT_EQ(phone.digest.opaque.empty(), !config.options.challengeOpaque);
        EXPECT_EQ(phone.digest.qop.empty(), !config.options.challengeQop);
        const std::string ok = registrar.answerRegister(phone.next(), kPhone, kSwitch);
        ASSERT_EQ(phone.read(ok), 200) << phone.text << ok;
        if (c.balance)
            EXPECT_EQ(billingBalanceText(ok), c.balance);
        else
            EXPECT_FALSE(billingBalanceText(ok));
        EXPECT_EQ(readMinExpires(ok), c.minExpires);
    }
}

TEST(RegistrarTest, WrongPinOrUnknownUserIsForbidden) {
    const OperatorConfig config = testConfig();
    // A new registrar for each pair starts empty: the first request draws a challenge, and the
    // digested retry with CSeq 3 is refused with 403.
    for (auto [user, pin] : {std::pair{"1001", "4321"}, std::pair{"9999", "1234"}}) {
        Registrar registrar(config);
        PhoneRegistration phone(user, pin);
        phone.read(registrar.answerRegister(phone.next(), kPhone, kSwitch));
        const std::string answer = registrar.answerRegister(phone.next(), kPhone, kSwitch);
        EXPECT_EQ(answer.rfind("SIP/2.0 403 Forbidden\r\n", 0), 0u) << answer;
        EXPECT_NE(containsNoCase(answer, "CSeq: 3 REGISTER"), kNotFound);
        EXPECT_EQ(registrar.registrations().size(), 0u);
    }
}

TEST(RegistrarTest, ANonceThisSwitchNeverIssuedIsChallengedAgain) {
    const OperatorConfig config = testConfig();
    Registrar earlier(config);
    PhoneRegistration phone;
    phone.read(earlier.answerRegister(phone.next(), kPhone, kSwitch));
    // A fresh Registrar built from the same config does not know the earlier registrar's nonce, so
    // the phone's answer is challenged again; the next retry uses the new nonce and succeeds.
    Registrar restarted(config);
    const std::string answer = restarted.answerRegister(phone.next(), kPhone, kSwitch);
    EXPECT_EQ(phone.read(answer), 401);
    EXPECT_EQ(phone.read(restarted.answerRegister(phone.next(), kPhone, kSwitch)), 200);
}

TEST(RegistrarTest, TooShortAnExpiryIsAnswered423WithTheMinimum) {
    const OperatorConfig config = testConfig({"--require-expires", "120"});
    Registrar registrar(config);
    PhoneRegistration phone;
    // The first request at 60 only draws the challenge; the authenticated retry at 60 is then
    // refused with 423, being below the required 120.
    phone.read(registrar.answerRegister(phone.next(60), kPhone, kSwitch));
    const std::string brief = registrar.answerRegister(phone.next(60), kPhone, kSwitch);
    EXPECT_EQ(brief.rfind("SIP/2.0 423 Interval Too Brief\r\nMin-Expires: 120\r\n", 0), 0u)
        << brief;
    EXPECT_EQ(readMinExpires(brief), 120);
    EXPECT_NE(containsNoCase(brief, " REGISTER\r\n"), kNotFound);
    // The retry asks for 120, meets the minimum, and is stored with that expiry.
    const std::string ok = registrar.answerRegister(phone.next(120), kPhone, kSwitch);
    EXPECT_EQ(phone.read(ok), 200) << ok;
    EXPECT_EQ(registrar.registrations().find("1001")->expires, 120u);
}

TEST(RegistrarTest, RequestedExpiresComesFromContactThenExpires) {
    auto parse = [](const std::string& text) { return *parseSipDatagram(text); };
    const std::string start = "REGISTER sip:x SIP/2.0\r\n";
    // The Contact's expires parameter wins over the Expires header, and its name is matched
    // regardless of case. Without the parameter the header is used, and with an unreadable
    // parameter and no header the result is 3600.
    EXPECT_EQ(
        requestedExpires(parse(start + "Contact: <sip:a@b>;Expires=90\r\nExpires: 30\r\n\r\n")),
        90u);
    EXPECT_EQ(requestedExpires(parse(start + "Contact: <sip:a@b>\r\nExpires: 30\r\n\r\n")), 30u);
    EXPECT_EQ(requestedExpires(parse(start + "Contact: <sip:a@b>;expires=x\r\n\r\n")), 3600u);
}

TEST(RegistrarTest, TextRegistrations) {
    const OperatorConfig config = testConfig();
    const Ipv4Endpoint otherPort{kPhone.address, 1042};
    // `full` fills every field a first text registration needs, while `refresh` names only the
    // user.
    auto full = [](std::string user, std::string pin) {
        TextRegistration r;
        r.user = std::move(user);
        r.pin = std::move(pin);
        r.operatorCode = "47213";
        r.clientTag = true;
        return r;
    };
    auto refresh = [](std::string user) {
        TextRegistration r;
        r.user = std::move(user);
        return r;
    };
    struct Step {
        const char* name;
        TextRegistration registration;
        Ipv4Endpoint from;
        bool accepted;
    };
    TextRegistration noCode = full("1001", "1234");
    noCode.operatorCode.reset();
    TextRegistration otherCode = full("1001", "1234");
    otherCode.operatorCode = "47214";
    TextRegistration noTag = full("1001", "1234");
    noTag.clientTag = false;
    // The steps run in order against one registrar: refusals before "registration" find no
    // registered user, and the steps after it find 1001 registered from kPhone.
    const Step steps[] = {
        {"refresh before registering", refresh("1001"), kPhone, false},
        {"wrong PIN", full("1001", "0000"), kPhone, false},
        {"unknown user", full("5555", "1234"), kPhone, false},
        {"no operator code", noCode, kPhone, false},
        {"other operator code", otherCode, kPhone, false},
        {"no client tag", noTag, kPhone, false},
        {"registration", full("1001", "1234"), kPhone, true},
        {"refresh", refresh("1001"), kPhone, true},
        {"refresh from elsewhere", refresh("1001"), otherPort, false},
        {"refresh of another user", refresh("1002"), kPhone, false},
    };
    Registrar registrar(config);
    for (const Step& step : steps) {
        auto answer = registrar.answerTextRegistration(step.registration, step.from, kSwitch);
        EXPECT_EQ(answer.accepted, step.accepted) << step.name;
        // Accepted answers carry the balance header, and refusals are a bare 403 line, both in the
        // RG2 status form.
        EXPECT_EQ(answer.text, step.accepted
                                   ? "SIP/2.0 200RG2 OK\r\nOrvaSwitchPlus: Total-Limit=12.50 "
                                     "Currency=USD\r\n"
                                   : "SIP/2.0 403RG2 Forbidden\r\n")
            << step.name;
    }
    const Registration* registered = registrar.registrations().find("1001");
    ASSERT_NE(registered, nullptr);
    // textMode marks a registration made through the text form rather than through REGISTER.
    EXPECT_TRUE(registered->textMode);
    EXPECT_EQ(billingBalanceText("SIP/2.0 200RG2 OK\r\nOrvaSwitchPlus: Total-Limit=12.50 "
                                 "Currency=USD\r\n"),
              "Balance: 12.50 USD");
}

}  // namespace
}  // namespace talvo::sim
