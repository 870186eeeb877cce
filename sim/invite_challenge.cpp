/*
 * Decides whether a call's INVITE passes the switch's digest challenge, and builds the challenge
 * answer. check checks the credentials against nonces this instance issued and requires the digest
 * user to match the From user. challenge answers with the configured status.
 */
#include "sim/invite_challenge.h"

#include "sim/registrar.h"
#include "sim/sip_text_edit.h"

namespace talvo::sim {

InviteChallenge::InviteChallenge(const OperatorConfig& config)
    : config_(config),
      status_(config.options.inviteChallenge),
      nonces_(Registrar::kRealm, config.options.challengeQop, config.options.challengeOpaque) {}

InviteChallenge::Verdict InviteChallenge::check(const SipDatagram& invite) const {
    if (!enabled()) return Verdict::Accept;
    const std::string* header = invite.header("Proxy-Authorization");
    // Proxy-Authorization is read first; Authorization is used only when it is absent, so answers
    // to both 401 and 407 challenges are accepted.
    if (!header) header = invite.header("Authorization");
    const DigestVerdict verdict = checkDigest(header, nonces_, config_, "INVITE");
    if (verdict.kind == DigestVerdict::Kind::Challenge) return Verdict::Challenge;
    // A right digest from a user other than the From user is refused, not challenged again.
    if (verdict.kind == DigestVerdict::Kind::Forbidden ||
        verdict.user != uriUser(headerOr(invite, "From")))
        return Verdict::Forbidden;
    return Verdict::Accept;
}

std::string InviteChallenge::challenge(const SipDatagram& invite) {
    return challengeAnswer(invite, status_, nonces_);
}

}  // namespace talvo::sim
