#pragma once

#include <string>

#include "sim/nonce_book.h"
#include "sim/operator_config.h"
#include "sim/sip_datagram.h"

namespace talvo::sim {

// The switch's challenge of a call's first INVITE (--invite-challenge): the phone answers it
// with an ACK and a retry that carries a digest over method INVITE and the uri it names,
// checked by the rules of the registrar.
class InviteChallenge {
  public:
    enum class Verdict { Accept, Challenge, Forbidden };

    explicit InviteChallenge(const OperatorConfig& config);

    bool enabled() const { return status_ != 0; }
    // Accept when challenges are off or the INVITE carries a right digest of the caller (the
    // From user) for a nonce issued here; Challenge when it carries none, or one for an
    // unknown nonce; Forbidden for another user or a wrong digest.
    Verdict check(const SipDatagram& invite) const;
    // The 401 or 407 answer, with a fresh nonce.
    std::string challenge(const SipDatagram& invite);

  private:
    const OperatorConfig& config_;
    int status_;
    NonceBook nonces_;
};

}  // namespace talvo::sim
