#pragma once

#include <string>

#include "platform/ipv4.h"
#include "sim/nonce_book.h"
#include "sim/operator_config.h"
#include "sim/registration_table.h"
#include "sim/sip_datagram.h"
#include "sim/text_registration.h"

// The switch's registrar: SIP REGISTER with digest authentication (signalling mode 1) and the
// text registration of signalling mode 2. It decides the answer text; sending is the
// switch's.
namespace talvo::sim {

// "OrvaSwitchPlus: Total-Limit=<balance> Currency=USD" or "PortaBilling: available-funds:
// <balance> Currency=USD" (without a blank after the colon), or empty for none.
std::string billingHeaderLine(BillingHeader billing, const AccountSpec& account);

// Seconds a REGISTER asks for: the Contact's ";expires=", else the Expires header, else 3600.
unsigned requestedExpires(const SipDatagram& request);

class Registrar {
  public:
    static constexpr const char* kRealm = "talvo-operator";

    explicit Registrar(const OperatorConfig& config);

    // A challenge (401 or 407, as configured) while the request carries no credentials for a
    // nonce this registrar issued; 403 for an unknown user or a wrong digest; 423 with
    // Min-Expires when the asked expiry is too short; otherwise 200 with the Contact, the
    // billing header and the optional Min-Expires, and the registration is recorded. With
    // --challenge-forever every REGISTER gets a challenge.
    std::string answerRegister(const SipDatagram& request, const Ipv4Endpoint& peer,
                               const Ipv4Endpoint& local);

    struct TextAnswer {
        std::string text;
        bool accepted = false;
    };
    // "SIP/2.0 200RG2 OK" with the billing line for the right PIN (with operator code 47213
    // and the "PCD" line), or for a refresh from where the user registered; otherwise
    // "SIP/2.0 403RG2 Forbidden".
    TextAnswer answerTextRegistration(const TextRegistration& registration,
                                      const Ipv4Endpoint& peer, const Ipv4Endpoint& local);

    const RegistrationTable& registrations() const { return registrations_; }

  private:
    std::string challenge(const SipDatagram& request);
    std::string accept(const SipDatagram& request, unsigned expires, const AccountSpec& account,
                       const Ipv4Endpoint& peer, const Ipv4Endpoint& local);
    bool textCredentialsValid(const TextRegistration& registration,
                              const AccountSpec& account) const;

    const OperatorConfig& config_;
    NonceBook nonces_;
    RegistrationTable registrations_;
};

}  // namespace talvo::sim
