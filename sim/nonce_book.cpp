#include "sim/nonce_book.h"

namespace talvo::sim {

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
