/*
 * Tests the switch's digest check against the phone's own digest code: parseDigestCredentials
 * splits an Authorization value into named parameters, digestResponse computes the expected
 * response, and digestMatches compares the credentials with the challenge that was issued, the
 * request method and the PIN. The cases expect a match only for the right realm, nonce, opaque,
 * qop, method and PIN. The last test builds each challenge kind as text, lets readChallenge and
 * buildAuthorizationLine answer it the way a phone would, and runs the result back through the
 * checker.
 */
#include "sim/digest_check.h"

#include <gtest/gtest.h>

#include "sip/digest.h"

namespace talvo::sim {
namespace {

// Fields in order: realm, nonce, opaque (empty, so none is expected back) and whether qop was
// offered; the cases below change one field at a time.
const DigestChallenge kIssued{"talvo-operator", "0123456789abcdef0123456789abcdef", "", true};

// The line the phone writes for user 1001 with PIN 1234 to the switch at 127.0.0.1:75, whose
// response was worked out independently of this code.
const char* kPhoneLine =
    "Digest username=\"1001\", realm=\"talvo-operator\", "
    "nonce=\"0123456789abcdef0123456789abcdef\", nc=00005000, cnonce=\"5d1e73a0\", qop=auth, "
    "uri=\"sip:127.0.0.1:75\",algorithm=MD5,response=\"4a8fcb988272a17b532bb6e5c89106de\"";

TEST(DigestCheckTest, ReadsThePhonesLine) {
    auto credentials = parseDigestCredentials(kPhoneLine);
    ASSERT_TRUE(credentials);
    // param() returns a pointer to the value, and nullptr when the parameter is absent, as checked
    // for opaque below.
    EXPECT_EQ(*credentials->param("username"), "1001");
    EXPECT_EQ(*credentials->param("nc"), "00005000");
    EXPECT_EQ(*credentials->param("qop"), "auth");
    EXPECT_EQ(*credentials->param("uri"), "sip:127.0.0.1:75");
    EXPECT_EQ(*credentials->param("algorithm"), "MD5");
    EXPECT_EQ(credentials->param("opaque"), nullptr);
    EXPECT_TRUE(digestMatches(*credentials, kIssued, "REGISTER", "1234"));
    EXPECT_FALSE(digestMatches(*credentials, kIssued, "REGISTER", "1235"));
    // Both the PIN and the method feed into the response, so changing either one must fail the
    // check.
    EXPECT_FALSE(digestMatches(*credentials, kIssued, "INVITE", "1234"));
}

TEST(DigestCheckTest, KnownResponses) {
    // RFC 2617, section 3.5.
    EXPECT_EQ(
        digestResponse("Mufasa", "testrealm@host.com", "Circle Of Life", "GET", "/dir/index.html",
                       "dcd98b7102dd2f0e8b11d0f600bfb0c093", "00000001", "0a4f113b", "auth"),
        "6629fae49393a05397450978507c4ef1");
    // Without qop: MD5(HA1:nonce:HA2).
    EXPECT_EQ(digestResponse("1001", "talvo-operator", "1234", "REGISTER", "sip:127.0.0.1:75",
                             kIssued.nonce, "", "", ""),
              "0809feee1d1f505ce9694a77b2b62453");
}

TEST(DigestCheckTest, AnswersToOtherChallengesDoNotPass) {
    auto credentials = parseDigestCredentials(kPhoneLine);
    ASSERT_TRUE(credentials);
    struct Case {
        const char* name;
        DigestChallenge issued;
    };
    // The same valid line is checked against challenges it does not answer: a wrong realm or
    // nonce, an opaque it never echoed, or a qop the challenge never offered.
    const Case cases[] = {
        {"other realm", {"elsewhere", kIssued.nonce, "", true}},
        {"other nonce", {kIssued.realm, "00", "", true}},
        {"opaque not returned", {kIssued.realm, kIssued.nonce, "abc", true}},
        {"qop not offered", {kIssued.realm, kIssued.nonce, "", false}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(digestMatches(*credentials, c.issued, "REGISTER", "1234")) << c.name;
}

TEST(DigestCheckTest, MalformedCredentials) {
    // In order: empty, scheme only, another scheme, no space after the scheme, an unclosed quote,
    // an empty name, and a name with no value.
    const char* bad[] = {
        "",
        "Digest",
        "Basic dXNlcjpwYXNz",
        "Digestusername=\"1001\"",
        "Digest username=\"1001",
        "Digest =\"1001\"",
        "Digest username",
    };
    for (const char* text : bad) EXPECT_FALSE(parseDigestCredentials(text)) << text;
    auto missing = parseDigestCredentials("Digest username=\"1001\", realm=\"talvo-operator\"");
    ASSERT_TRUE(missing);
    // The text parses, but without nonce or response the credentials cannot match.
    EXPECT_FALSE(digestMatches(*missing, kIssued, "REGISTER", "1234"));
}

// Whatever the phone's digest code writes for a challenge of each kind must pass.
TEST(DigestCheckTest, ThePhonesAnswersPass) {
    struct Case {
        bool qop;
        const char* opaque;
        int status;
    };
    // Each pairing of qop and opaque is tried under 401 and under 407, so that both Authorization
    // and Proxy-Authorization lines are covered.
    for (const Case& c : {Case{true, "", 401}, Case{false, "", 401}, Case{true, "0f0f", 407},
                          Case{false, "a1", 407}}) {
        SCOPED_TRACE(std::to_string(c.status) + (c.qop ? " qop" : "") + c.opaque);
        const DigestChallenge issued{"talvo-operator", "c0ffee", c.opaque, c.qop};
        std::string challenge =
            std::string(c.status == 407 ? "SIP/2.0 407 Proxy" : "SIP/2.0 401 U") +
            "\r\nWWW-Authenticate: Digest realm=\"talvo-operator\", " + "nonce=\"c0ffee\"" +
            (c.qop ? ", qop=\"auth\"" : "") +
            (*c.opaque ? ", opaque=\"" + std::string(c.opaque) + "\"" : "") +
            "\r\nCSeq: 2 REGISTER\r\n\r\n";
        DigestState state;
        readChallenge(challenge, c.status, state);
        // The line is built three times from the same state, so answers after the first must pass
        // too.
        for (int refresh = 0; refresh < 3; ++refresh) {
            std::string line =
                buildAuthorizationLine(state, true, "1001", "1234", "127.0.0.1:75", "");
            const std::string name = c.status == 407 ? "Proxy-Authorization: " : "Authorization: ";
            // rfind with position 0 tests that the line begins with the header name.
            ASSERT_EQ(line.rfind(name, 0), 0u) << line;
            // Drops the header name and the last two characters of the line ending, leaving only
            // the value the checker parses.
            line = line.substr(name.size(), line.size() - name.size() - 2);
            auto credentials = parseDigestCredentials(line);
            ASSERT_TRUE(credentials) << line;
            EXPECT_TRUE(digestMatches(*credentials, issued, "REGISTER", "1234")) << line;
        }
    }
}

}  // namespace
}  // namespace talvo::sim
