#pragma once

#include <cstddef>
#include <deque>
#include <random>
#include <string>
#include <string_view>

#include "sim/digest_check.h"
#include "sim/operator_config.h"
#include "sim/sip_datagram.h"

namespace talvo::sim {

// "WWW-Authenticate: Digest ..." for status 401, "Proxy-Authenticate: Digest ..." for 407.
std::string challengeHeaderLine(int status, const DigestChallenge& challenge);

// The challenges the switch has issued. A nonce stays good for as long as it is among the
// most recent ones: the phone answers the same challenge on every later REGISTER of its
// session, with a growing nonce count.
class NonceBook {
  public:
    NonceBook(std::string realm, bool qopAuth, bool withOpaque);

    DigestChallenge issue();
    // The challenge that issued `nonce`, or nullptr.
    const DigestChallenge* find(std::string_view nonce) const;

  private:
    static constexpr std::size_t kKept = 256;

    std::string randomHex(std::size_t digits);

    std::string realm_;
    bool qopAuth_;
    std::string opaque_;
    std::mt19937_64 random_;
    std::deque<DigestChallenge> issued_;
};

// How a request's credentials stand against the challenges issued in `nonces`.
struct DigestVerdict {
    // Challenge: none carried, or one for a nonce not issued here; Forbidden: an unknown user or
    // a wrong digest.
    enum class Kind { Accept, Challenge, Forbidden } kind;
    std::string user;                      // the credentials' username; set on Accept
    const AccountSpec* account = nullptr;  // that user's account; set on Accept
};

// Checks `header` (an Authorization or Proxy-Authorization value, nullptr when the request
// carries none) as a digest over `method` by an account of `config`.
DigestVerdict checkDigest(const std::string* header, const NonceBook& nonces,
                          const OperatorConfig& config, std::string_view method);

// The 401 or 407 answer to `request`, with a fresh nonce from `nonces`.
std::string challengeAnswer(const SipDatagram& request, int status, NonceBook& nonces);

}  // namespace talvo::sim
