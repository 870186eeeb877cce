#include "sim/nonce_book.h"

namespace talvo::sim {

std::string challengeHeaderLine(int status, const DigestChallenge& c) {
    std::string line = status == 407 ? "Proxy-Authenticate" : "WWW-Authenticate";
    line += ": Digest realm=\"" + c.realm + "\", nonce=\"" + c.nonce + "\"";
    if (c.qopAuth) line += ", qop=\"auth\"";
    if (!c.opaque.empty()) line += ", opaque=\"" + c.opaque + "\"";
    return line + ", algorithm=MD5";
}

NonceBook::NonceBook(std::string realm, bool qopAuth, bool withOpaque)
    : realm_(std::move(realm)), qopAuth_(qopAuth), random_(std::random_device{}()) {
    if (withOpaque) opaque_ = randomHex(16);
}

std::string NonceBook::randomHex(std::size_t digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    while (out.size() < digits) out += kHex[random_() % 16];
    return out;
}

DigestChallenge NonceBook::issue() {
    DigestChallenge challenge{realm_, randomHex(32), opaque_, qopAuth_};
    issued_.push_back(challenge);
    if (issued_.size() > kKept) issued_.pop_front();
    return challenge;
}

const DigestChallenge* NonceBook::find(std::string_view nonce) const {
    for (const DigestChallenge& challenge : issued_)
        if (challenge.nonce == nonce) return &challenge;
    return nullptr;
}

}  // namespace talvo::sim
