#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The switch's side of RFC 2617 digest authentication: reading the credentials a request
// carries and checking them against the challenge that was issued.
namespace talvo::sim {

struct DigestChallenge {
    std::string realm;
    std::string nonce;
    std::string opaque;  // empty: none was offered
    bool qopAuth = false;
};

struct DigestCredentials {
    std::map<std::string, std::string> params;  // lower-case names, unquoted values

    // The parameter's value, or nullptr when absent.
    const std::string* param(std::string_view name) const;
};

// Reads the value of an Authorization or Proxy-Authorization header ("Digest name=value, ...",
// values quoted or not). nullopt when the scheme is not Digest or a parameter is malformed.
std::optional<DigestCredentials> parseDigestCredentials(std::string_view headerValue);

// The response a client knowing `password` computes. `qop` empty means the RFC 2069 form
// MD5(HA1:nonce:HA2); otherwise MD5(HA1:nonce:nc:cnonce:qop:HA2).
std::string digestResponse(std::string_view user, std::string_view realm, std::string_view password,
                           std::string_view method, std::string_view uri, std::string_view nonce,
                           std::string_view nc, std::string_view cnonce, std::string_view qop);

// Whether the credentials answer `issued` for `method` with `password`: same realm, nonce and
// opaque; qop, nc and cnonce present exactly when qop was offered; algorithm MD5 if named; and
// the response computed over the uri the credentials name.
bool digestMatches(const DigestCredentials& credentials, const DigestChallenge& issued,
                   std::string_view method, std::string_view password);

}  // namespace talvo::sim
