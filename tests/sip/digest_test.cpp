/*
 * Tests MD5 and the digest-authentication helpers. readChallenge parses a 401 or 407 response into
 * a DigestState, and buildAuthorizationLine then turns that state into an Authorization or
 * Proxy-Authorization header. The response value in each expected line is recomputed here with
 * OpenSSL and the RFC 2617 formula, so the digest checks do not depend on the code under test. The
 * tests also cover the per-kind nonce counters, rejection without a pending challenge, and reset.
 * readInviteChallengeIds, which takes the remote tag and branch from an INVITE challenge, is
 * checked at the end.
 */
#include "sip/digest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "platform/md5.h"

namespace talvo {
namespace {

// MD5 straight from the crypto library, so the digest checks do not lean on md5Hex.
std::string referenceMd5(const std::string& text) {
    // The buffer is sized to the library's largest digest. EVP_Digest stores the real length,
    // which is 16 bytes for MD5.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // Each byte becomes two lowercase hex digits, high nibble first, so 0xd4 gives "d4".
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

// RFC 2617, section 3.2.2.1, request-digest for algorithm MD5.
std::string rfc2617Response(const std::string& user, const std::string& realm,
                            const std::string& password, const std::string& method,
                            const std::string& uri, const std::string& nonce, const std::string& nc,
                            const std::string& cnonce, const std::string& qop) {
    std::string ha1 = referenceMd5(user + ":" + realm + ":" + password);
    std::string ha2 = referenceMd5(method + ":" + uri);
    // Without qop the response is MD5(HA1:nonce:HA2). With qop, the nc, cnonce and qop values are
    // placed between nonce and HA2.
    if (qop.empty()) return referenceMd5(ha1 + ":" + nonce + ":" + ha2);
    return referenceMd5(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":" + qop + ":" + ha2);
}

// These are the standard MD5 vectors, including the empty string and an 80-character input that
// spans more than one 64-byte block.
TEST(Md5Test, MatchesTheReferenceVectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : vectors) EXPECT_EQ(md5Hex(text), digest) << text;
}

// The local formula is checked against the RFC's worked example before it is used as the reference
// for the later tests.
TEST(DigestTest, ReferenceFormulaReproducesTheRfcExample) {
    EXPECT_EQ(
        rfc2617Response("Mufasa", "testrealm@host.com", "Circle Of Life", "GET", "/dir/index.html",
                        "dcd98b7102dd2f0e8b11d0f600bfb0c093", "00000001", "0a4f113b", "auth"),
        "6629fae49393a05397450978507c4ef1");
}

// A 407 status gets a Proxy-Authenticate header and any other status gets WWW-Authenticate. The
// reason phrase is always "Unauthorized". The CSeq line decides which request kind readChallenge
// records.
std::string challenge(int status, const std::string& cseq, const std::string& params) {
    std::string header = status == 407 ? "Proxy-Authenticate: " : "WWW-Authenticate: ";
    return "SIP/2.0 " + std::to_string(status) +
           " Unauthorized\r\nVia: SIP/2.0/UDP 192.168.1.20:12345;branch=z9hG4bK21123\r\n"
           "CSeq: " +
           cseq + "\r\n" + header + "Digest " + params + "\r\nContent-Length: 0\r\n\r\n";
}

// The first four fields build the challenge. The remaining fields are the inputs for the reference
// response, with nc, cnonce and qop left empty when the challenge had no qop.
struct LineCase {
    const char* name;
    int status;
    std::string cseq;
    std::string params;
    std::string host;
    std::string expectedStart;  // everything up to the response value
    const char* method;
    std::string uri;
    std::string nonce;
    std::string realm;
    std::string nc;
    std::string cnonce;
    std::string qop;
};

// The cases show the following behaviour. A qop list is answered with qop=auth, and opaque is
// echoed. ",algorithm=MD5" appears only on REGISTER lines. The uri is "sip:host" for REGISTER and
// "sip:target@host" for INVITE, keeping any port from the host. Quoted and unquoted values are
// both read, and the CSeq method matches in any case, as in "4 invite". The nc values start at
// 00005000 for REGISTER and 00006000 for INVITE.
TEST(DigestTest, AuthorizationLinesFollowTheChallenge) {
    const LineCase cases[] = {
        {"401 to REGISTER, qop list and opaque", 401, "2 REGISTER",
         "realm=\"talvo.example\", nonce=\"abc123\", qop=\"auth,auth-int\", opaque=\"op42\"",
         "203.0.113.5",
         "Authorization: Digest username=\"4471\", realm=\"talvo.example\", nonce=\"abc123\", "
         "nc=00005000, cnonce=\"5d1e73a0\", qop=auth, uri=\"sip:203.0.113.5\", "
         "opaque=\"op42\",algorithm=MD5,response=\"",
         "REGISTER", "sip:203.0.113.5", "abc123", "talvo.example", "00005000", "5d1e73a0", "auth"},
        {"407 to REGISTER, no qop", 407, "3 REGISTER", "realm=\"r\",nonce=\"n0\"", "203.0.113.5",
         "Proxy-Authorization: Digest username=\"4471\", realm=\"r\", nonce=\"n0\", "
         "uri=\"sip:203.0.113.5\",algorithm=MD5,response=\"",
         "REGISTER", "sip:203.0.113.5", "n0", "r", "", "", ""},
        {"407 to INVITE, port in uri, unquoted values", 407, "1 INVITE",
         "realm=talvo, nonce=n1, algorithm=MD5", "203.0.113.5:5070",
         "Proxy-Authorization: Digest username=\"4471\", realm=\"talvo\", nonce=\"n1\", "
         "uri=\"sip:0044123@203.0.113.5:5070\", response=\"",
         "INVITE", "sip:0044123@203.0.113.5:5070", "n1", "talvo", "", "", ""},
        {"401 to INVITE with qop", 401, "4 invite", "nonce=\"xyz\", realm=\"a b\", qop=auth",
         "203.0.113.5",
         "Authorization: Digest username=\"4471\", realm=\"a b\", nonce=\"xyz\", nc=00006000, "
         "cnonce=\"9b04c6f2\", qop=auth, uri=\"sip:0044123@203.0.113.5\", response=\"",
         "INVITE", "sip:0044123@203.0.113.5", "xyz", "a b", "00006000", "9b04c6f2", "auth"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DigestState state;
        bool forRegister = std::string(c.method) == "REGISTER";
        EXPECT_EQ(readChallenge(challenge(c.status, c.cseq, c.params), c.status, state),
                  forRegister ? ChallengedRequest::Register : ChallengedRequest::Invite);
        std::string line =
            buildAuthorizationLine(state, forRegister, "4471", "secret-pin", c.host, "0044123");
        std::string response = rfc2617Response("4471", c.realm, "secret-pin", c.method, c.uri,
                                               c.nonce, c.nc, c.cnonce, c.qop);
        // The expected line closes the response value with a quote and CRLF, so no parameter may
        // follow it.
        EXPECT_EQ(line, c.expectedStart + response + "\"\r\n");
    }
}

// REGISTER and INVITE each keep their own counter, and each built line advances only the counter
// of its kind. The nc text is "0000" followed by the counter in decimal, not a fixed-width field:
// 5000 gives "00005000", but 10000 gives "000010000".
TEST(DigestTest, NonceCountAdvancesPerRequestKind) {
    DigestState state;
    readChallenge(challenge(401, "2 REGISTER", "realm=\"r\", nonce=\"n\", qop=\"auth\""), 401,
                  state);
    readChallenge(challenge(401, "5 INVITE", "realm=\"r\", nonce=\"n\", qop=\"auth\""), 401, state);
    // The lambda takes the text between "nc=" and the next comma in a freshly built line. Each
    // call therefore also advances a counter.
    auto nc = [&](bool forRegister) {
        std::string line = buildAuthorizationLine(state, forRegister, "u", "p", "h", "t");
        auto at = line.find("nc=");
        return line.substr(at + 3, line.find(',', at) - at - 3);
    };
    EXPECT_EQ(nc(true), "00005000");
    EXPECT_EQ(nc(true), "00005001");
    EXPECT_EQ(nc(false), "00006000");
    EXPECT_EQ(state.registerNc, 5002u);
    EXPECT_EQ(state.inviteNc, 6001u);
    state.registerNc = 10000;
    EXPECT_EQ(nc(true), "000010000");
}

// Nothing is built without a pending challenge, or when the pending code is neither 401 nor 407,
// as with 403. In those cases the counters keep their starting values.
TEST(DigestTest, NoLineWithoutAPendingChallengeOfAKnownKind) {
    DigestState state;
    EXPECT_EQ(buildAuthorizationLine(state, true, "u", "p", "h", ""), "");
    EXPECT_EQ(buildAuthorizationLine(state, false, "u", "p", "h", "t"), "");
    state.inviteAuthPending = true;
    state.inviteAuthCode = 403;
    EXPECT_EQ(buildAuthorizationLine(state, false, "u", "p", "h", "t"), "");
    EXPECT_EQ(state.registerNc, 5000u);
    EXPECT_EQ(state.inviteNc, 6000u);
}

// A challenge to a request that is neither REGISTER nor INVITE returns Other. It leaves the
// pending flags and codes alone, but it replaces all four challenge values. Values missing from
// the new challenge, such as realm, opaque and qop here, become empty.
TEST(DigestTest, ChallengeToOtherRequestsOnlyReplacesTheValues) {
    DigestState state;
    readChallenge(
        challenge(401, "2 REGISTER", "realm=\"old\", nonce=\"n\", opaque=\"o\", qop=auth"), 401,
        state);
    EXPECT_TRUE(state.registerAuthPending);
    EXPECT_EQ(state.registerAuthCode, 401);
    EXPECT_EQ(readChallenge(challenge(407, "7 OPTIONS", "nonce=\"n2\""), 407, state),
              ChallengedRequest::Other);
    EXPECT_EQ(state.registerAuthCode, 401);
    EXPECT_FALSE(state.inviteAuthPending);
    EXPECT_EQ(state.realm, "");
    EXPECT_EQ(state.nonce, "n2");
    EXPECT_EQ(state.opaque, "");
    EXPECT_EQ(state.qop, "");
}

// Parameters are found on any line of the response, not only on the authenticate header. This is
// why the long nonce and opaque can sit on their own X- lines.
TEST(DigestTest, LongChallengeValuesAreKeptWholeAndAnswered) {
    std::string longRealm(200, 'r');
    std::string longNonce(250, 'n');
    // Each value is read to the end of its line, so the long ones sit on lines of their own.
    DigestState state;
    readChallenge(challenge(401, "2 REGISTER",
                            "realm=\"" + longRealm + "\", qop=auth\r\nX-Nonce: nonce=\"" +
                                longNonce + "\"\r\nX-Opaque: opaque=" + longRealm),
                  401, state);
    EXPECT_EQ(state.realm, longRealm);
    EXPECT_EQ(state.nonce, longNonce);
    EXPECT_EQ(state.opaque, longRealm);
    EXPECT_EQ(state.qop, "auth");
    std::string answer = buildAuthorizationLine(state, true, "1001", "1234", "127.0.0.1", "");
    EXPECT_NE(answer.find("realm=\"" + longRealm + "\""), std::string::npos) << answer;
    EXPECT_NE(answer.find("nonce=\"" + longNonce + "\""), std::string::npos) << answer;

    // A parameter whose rest of line reaches the read limit counts as absent.
    std::string tooLong(300, 'x');
    // The 300-character nonce reaches the read limit, so nonce ends up empty. It does not keep the
    // 250-character value from the previous read.
    readChallenge(challenge(401, "2 REGISTER", "nonce=\"" + tooLong + "\""), 401, state);
    EXPECT_EQ(state.nonce, "");
}

// After a challenge and one built line, reset clears the pending flag, the code and the realm. It
// also returns both counters to 5000 and 6000.
TEST(DigestTest, ResetRestoresTheInitialState) {
    DigestState state;
    readChallenge(challenge(407, "2 INVITE", "realm=\"r\", nonce=\"n\""), 407, state);
    buildAuthorizationLine(state, false, "u", "p", "h", "t");
    state.reset();
    EXPECT_FALSE(state.inviteAuthPending);
    EXPECT_EQ(state.inviteAuthCode, 0);
    EXPECT_EQ(state.inviteNc, 6000u);
    EXPECT_EQ(state.registerNc, 5000u);
    EXPECT_EQ(state.realm, "");
}

// The remote tag is taken from the To line and the branch from the Via line, stopping before
// ";rport". Either one is empty when absent. An 80-character tag is rejected and gives an empty
// tag.
TEST(DigestTest, InviteChallengeHandsOverToTagAndBranch) {
    std::string message =
        "SIP/2.0 407 Proxy Authentication Required\r\n"
        "Via: SIP/2.0/UDP 192.168.1.20:12345;branch=z9hG4bK4509123;rport=12345\r\n"
        "From: Alice <sip:4471@203.0.113.5>;tag=111042\r\n"
        "To: <sip:0044123@203.0.113.5>;tag=as5f2e\r\n"
        "CSeq: 1 INVITE\r\n\r\n";
    InviteChallengeIds ids = readInviteChallengeIds(message);
    EXPECT_EQ(ids.remoteTag, "as5f2e");
    EXPECT_EQ(ids.branch, "z9hG4bK4509123");

    InviteChallengeIds none = readInviteChallengeIds("SIP/2.0 407 x\r\nTo: <sip:1@h>\r\n");
    EXPECT_EQ(none.remoteTag, "");
    EXPECT_EQ(none.branch, "");

    std::string longTag(80, 't');
    EXPECT_EQ(readInviteChallengeIds("To: <sip:1@h>;tag=" + longTag + "\r\n").remoteTag, "");
}

}  // namespace
}  // namespace talvo
