#include "sim/invite_challenge.h"

#include "sim/registrar.h"
#include "sim/sip_answer.h"
#include "sim/sip_text_edit.h"

namespace talvo::sim {

InviteChallenge::InviteChallenge(const OperatorConfig& config)
    : config_(config),
      status_(config.options.inviteChallenge),
      nonces_(Registrar::kRealm, config.options.challengeQop, config.options.challengeOpaque) {}

InviteChallenge::Verdict InviteChallenge::check(const SipDatagram& invite) const {
    if (!enabled()) return Verdict::Accept;
    const std::string* header = invite.header("Proxy-Authorization");
    if (!header) header = invite.header("Authorization");
    if (!header) return Verdict::Challenge;
    auto credentials = parseDigestCredentials(*header);
    const std::string* nonce = credentials ? credentials->param("nonce") : nullptr;
    const DigestChallenge* issued = nonce ? nonces_.find(*nonce) : nullptr;
    if (!issued) return Verdict::Challenge;
    const std::string* user = credentials->param("username");
    const AccountSpec* account = user ? findAccount(config_, *user) : nullptr;
    if (!account || *user != uriUser(headerOr(invite, "From")) ||
        !digestMatches(*credentials, *issued, "INVITE", account->pin))
        return Verdict::Forbidden;
    return Verdict::Accept;
}

std::string InviteChallenge::challenge(const SipDatagram& invite) {
    const std::string line = challengeHeaderLine(status_, nonces_.issue());
    const char* reason = status_ == 407 ? "Proxy Authentication Required" : "Unauthorized";
    return buildSipAnswer(invite, status_, reason, {line}, toTagFor(invite));
}

}  // namespace talvo::sim
