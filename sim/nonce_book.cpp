/*
 * Issues digest challenges with fresh random nonces and remembers the latest ones in a bounded
 * book. It then judges a request's credentials against that book, and challengeAnswer joins
 * issuing a nonce and building the header into one 401 or 407 reply.
 */
#include "sim/nonce_book.h"

#include "sim/sip_answer.h"

namespace talvo::sim {

// For realm r and nonce n, with qop and no opaque: WWW-Authenticate: Digest realm="r", nonce="n",
// qop="auth", algorithm=MD5.
std::string challengeHeaderLine(int status, const DigestChallenge& c) {
    std::string line = status == 407 ? "Proxy-Authenticate" : "WWW-Authenticate";
    line += ": Digest realm=\"" + c.realm + "\", nonce=\"" + c.nonce + "\"";
    if (c.qopAuth) line += ", qop=\"auth\"";
    if (!c.opaque.empty()) line += ", opaque=\"" + c.opaque + "\"";
    return line + ", algorithm=MD5";
}

NonceBook::NonceBook(std::string realm, bool qopAuth, bool withOpaque)
    : realm_(std::move(realm)), qopAuth_(qopAuth), random_(std::random_device{}()) {
    // The opaque is drawn once and repeated in every challenge this book issues.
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
    // Past 256 the oldest challenge is dropped, and a phone still answering it is challenged
    // again.
    if (issued_.size() > kKept) issued_.pop_front();
    return challenge;
}

const DigestChallenge* NonceBook::find(std::string_view nonce) const {
    for (const DigestChallenge& challenge : issued_)
        if (challenge.nonce == nonce) return &challenge;
    return nullptr;
}

DigestVerdict checkDigest(const std::string* header, const NonceBook& nonces,
                          const OperatorConfig& config, std::string_view method) {
    using Kind = DigestVerdict::Kind;
    // No header, unparsable credentials or a nonce not in the book all ask for a new challenge;
    // only a known nonce can lead to Forbidden.
    if (!header) return {Kind::Challenge, {}, nullptr};
    auto credentials = parseDigestCredentials(*header);
    const std::string* nonce = credentials ? credentials->param("nonce") : nullptr;
    const DigestChallenge* issued = nonce ? nonces.find(*nonce) : nullptr;
    if (!issued) return {Kind::Challenge, {}, nullptr};
    const std::string* user = credentials->param("username");
    const AccountSpec* account = user ? findAccount(config, *user) : nullptr;
    if (!account || !digestMatches(*credentials, *issued, method, account->pin))
        return {Kind::Forbidden, {}, nullptr};
    // On Accept the account pointer refers into config's own account list.
    return {Kind::Accept, *user, account};
}

std::string challengeAnswer(const SipDatagram& request, int status, NonceBook& nonces) {
    const char* reason = status == 407 ? "Proxy Authentication Required" : "Unauthorized";
    // Every challenge answer issues a new nonce, so repeated challenges push older ones out of the
    // book.
    return buildSipAnswer(request, status, reason, {challengeHeaderLine(status, nonces.issue())},
                          toTagFor(request));
}

}  // namespace talvo::sim
