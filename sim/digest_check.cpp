/*
 * Parses the parameters of a Digest Authorization header into a name-to-value map, then recomputes
 * the MD5 response a client holding the password would send and compares it with the one given.
 * parseDigestCredentials walks the header with one cursor that the helper readers advance in
 * place. digestMatches looks parameters up by their lower-cased names and rejects at the first
 * mismatch with the issued challenge, before any hashing.
 */
#include "sim/digest_check.h"

#include "platform/md5.h"
#include "sim/sip_datagram.h"

namespace talvo::sim {
namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Commas count as separators, so empty list entries such as ", ," are skipped rather than read as
// parameters.
void skipSeparators(std::string_view text, std::size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == ',')) ++at;
}

// A quoted-string value; backslash quotes the next character.
bool readQuoted(std::string_view text, std::size_t& at, std::string& out) {
    // Steps over the opening quote; on success `at` ends just past the closing quote.
    ++at;
    while (at < text.size() && text[at] != '"') {
        // A backslash that is the very last character is kept literally, and the loop then runs
        // out of text.
        if (text[at] == '\\' && at + 1 < text.size()) ++at;
        out += text[at++];
    }
    // An unterminated string fails the whole header rather than giving a truncated value.
    if (at >= text.size()) return false;
    ++at;
    return true;
}

// An unquoted value runs to the next comma, so inner spaces stay and trailing blanks are trimmed:
// "algorithm=MD5 ," reads as MD5.
void readToken(std::string_view text, std::size_t& at, std::string& out) {
    while (at < text.size() && text[at] != ',') out += text[at++];
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
}

}  // namespace

const std::string* DigestCredentials::param(std::string_view name) const {
    auto found = params.find(std::string(name));
    return found == params.end() ? nullptr : &found->second;
}

std::optional<DigestCredentials> parseDigestCredentials(std::string_view headerValue) {
    constexpr std::string_view kScheme = "Digest";
    // The scheme must be followed by a space or tab, so "Digestx" or a bare "Digest" is refused.
    if (headerValue.size() <= kScheme.size() ||
        !equalsNoCase(headerValue.substr(0, kScheme.size()), kScheme) ||
        (headerValue[kScheme.size()] != ' ' && headerValue[kScheme.size()] != '\t'))
        return std::nullopt;
    DigestCredentials credentials;
    std::size_t at = kScheme.size();
    for (skipSeparators(headerValue, at); at < headerValue.size();
         skipSeparators(headerValue, at)) {
        std::string name;
        // A name ends at '=', ',' or a space; a name with no '=' after it, such as "stale,", fails
        // the whole header below.
        while (at < headerValue.size() && headerValue[at] != '=' && headerValue[at] != ',' &&
               headerValue[at] != ' ')
            name += lower(headerValue[at++]);
        while (at < headerValue.size() && headerValue[at] == ' ') ++at;
        if (name.empty() || at >= headerValue.size() || headerValue[at] != '=') return std::nullopt;
        ++at;
        while (at < headerValue.size() && headerValue[at] == ' ') ++at;
        std::string value;
        if (at < headerValue.size() && headerValue[at] == '"') {
            if (!readQuoted(headerValue, at, value)) return std::nullopt;
        } else {
            readToken(headerValue, at, value);
        }
        // emplace keeps the first value when a name repeats, so a later duplicate is ignored.
        credentials.params.emplace(name, value);
    }
    return credentials;
}

std::string digestResponse(std::string_view user, std::string_view realm, std::string_view password,
                           std::string_view method, std::string_view uri, std::string_view nonce,
                           std::string_view nc, std::string_view cnonce, std::string_view qop) {
    // With user a, realm r and password p, HA1 is the MD5 hex of "a:r:p"; HA2 joins method and uri
    // with a colon.
    const std::string ha1 =
        md5Hex(std::string(user) + ":" + std::string(realm) + ":" + std::string(password));
    const std::string ha2 = md5Hex(std::string(method) + ":" + std::string(uri));
    if (qop.empty()) return md5Hex(ha1 + ":" + std::string(nonce) + ":" + ha2);
    return md5Hex(ha1 + ":" + std::string(nonce) + ":" + std::string(nc) + ":" +
                  std::string(cnonce) + ":" + std::string(qop) + ":" + ha2);
}

bool digestMatches(const DigestCredentials& credentials, const DigestChallenge& issued,
                   std::string_view method, std::string_view password) {
    const std::string* user = credentials.param("username");
    const std::string* realm = credentials.param("realm");
    const std::string* nonce = credentials.param("nonce");
    const std::string* uri = credentials.param("uri");
    const std::string* response = credentials.param("response");
    // All five are required; a missing one fails without hashing.
    if (!user || !realm || !nonce || !uri || !response) return false;
    if (*realm != issued.realm || *nonce != issued.nonce) return false;
    const std::string* opaque = credentials.param("opaque");
    // opaque is checked only when the challenge offered one; otherwise any value or none passes.
    if (!issued.opaque.empty() && (!opaque || *opaque != issued.opaque)) return false;
    // An absent algorithm is taken as MD5; any other named one fails.
    if (const std::string* algorithm = credentials.param("algorithm");
        algorithm && !equalsNoCase(*algorithm, "MD5"))
        return false;
    const std::string* qop = credentials.param("qop");
    const std::string* nc = credentials.param("nc");
    const std::string* cnonce = credentials.param("cnonce");
    if (issued.qopAuth) {
        // qop must be exactly "auth", compared case-sensitively, with a non-empty nc; cnonce may
        // be empty.
        if (!qop || *qop != "auth" || !nc || nc->empty() || !cnonce) return false;
    } else if (qop) {
        return false;
    }
    const std::string expected =
        issued.qopAuth
            ? digestResponse(*user, *realm, password, method, *uri, *nonce, *nc, *cnonce, "auth")
            : digestResponse(*user, *realm, password, method, *uri, *nonce, "", "", "");
    // Case is ignored, so the client's hex digits match whatever their case.
    return equalsNoCase(*response, expected);
}

}  // namespace talvo::sim
