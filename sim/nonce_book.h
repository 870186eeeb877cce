#pragma once

#include <cstddef>
#include <deque>
#include <random>
#include <string>
#include <string_view>

#include "sim/digest_check.h"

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

}  // namespace talvo::sim
