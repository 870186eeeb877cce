/*
 * Answers registrations in two forms. A SIP REGISTER goes through digest checking against the
 * configured accounts and the optional refusals (an endless challenge, an interval too brief). It
 * then records or removes the registration and answers 200 with the contact, the expiry and any
 * billing and minimum-expiry headers. The text form checks the PIN, the operator code and the
 * client tag, or, for a refresh, only that the peer matches an earlier text-mode registration. It
 * answers with a short status line.
 */
#include "sim/registrar.h"

#include <charconv>

#include "platform/text_search.h"
#include "sim/sip_answer.h"
#include "sip/operator_code.h"

namespace talvo::sim {
namespace {

constexpr unsigned kDefaultExpires = 3600;

std::optional<unsigned> leadingNumber(std::string_view text) {
    unsigned value = 0;
    // Only leading digits count, so "600;q=1" gives 600; text that starts with a non-digit, or a
    // value too large for unsigned, gives nothing.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

// The credentials of the request, from whichever authorization header it carries.
const std::string* credentialsHeader(const SipDatagram& request) {
    const std::string* value = request.header("Authorization");
    return value ? value : request.header("Proxy-Authorization");
}

std::string contactWithExpires(const SipDatagram& request, unsigned expires) {
    const std::string* contact = request.header("Contact");
    // Without a Contact header, the request URI is echoed in angle brackets; an expires parameter
    // already present is kept, otherwise the granted time is appended.
    std::string value = contact ? *contact : "<" + request.requestUri + ">";
    if (containsNoCase(value, "expires=") == kNotFound)
        value += ";expires=" + std::to_string(expires);
    return value;
}

}  // namespace

// An empty result means no billing header is added, which both answers check before adding it.
std::string billingHeaderLine(BillingHeader billing, const AccountSpec& account) {
    switch (billing) {
        case BillingHeader::Orva:
            return "OrvaSwitchPlus: Total-Limit=" + account.balance + " Currency=USD";
        case BillingHeader::Porta:
            return "PortaBilling: available-funds:" + account.balance + " Currency=USD";
        case BillingHeader::None:
            break;
    }
    return "";
}

// The Contact's expires parameter wins over the Expires header: ";expires=60" with "Expires: 300"
// gives 60. When neither exists or starts with digits, 3600 applies.
unsigned requestedExpires(const SipDatagram& request) {
    if (const std::string* contact = request.header("Contact")) {
        constexpr std::string_view kParam = ";expires=";
        if (auto at = containsNoCase(*contact, kParam); at != kNotFound)
            if (auto value = leadingNumber(std::string_view(*contact).substr(at + kParam.size())))
                return *value;
    }
    if (const std::string* expires = request.header("Expires"))
        if (auto value = leadingNumber(*expires)) return *value;
    return kDefaultExpires;
}

Registrar::Registrar(const OperatorConfig& config)
    : config_(config),
      nonces_(kRealm, config.options.challengeQop, config.options.challengeOpaque) {}

std::string Registrar::challenge(const SipDatagram& request) {
    return challengeAnswer(request, config_.options.challengeStatus, nonces_);
}

std::string Registrar::answerRegister(const SipDatagram& request, const Ipv4Endpoint& peer,
                                      const Ipv4Endpoint& local) {
    // A registrar that refuses the PIN whatever it is, as common ones do: a new challenge.
    if (config_.options.challengeForever) return challenge(request);
    // Any verdict other than Challenge or Forbidden goes on to accept with the account it carries.
    const DigestVerdict verdict =
        checkDigest(credentialsHeader(request), nonces_, config_, "REGISTER");
    if (verdict.kind == DigestVerdict::Kind::Challenge) return challenge(request);
    if (verdict.kind == DigestVerdict::Kind::Forbidden)
        return buildSipAnswer(request, 403, "Forbidden", {}, toTagFor(request));
    const unsigned expires = requestedExpires(request);
    const auto& required = config_.options.requireExpires;
    // Zero means removal and is never refused as too brief. With a required minimum of 60, an
    // expiry of 30 gets 423 with Min-Expires: 60, while 60 or more passes.
    if (required && expires != 0 && expires < *required)
        return buildSipAnswer(request, 423, "Interval Too Brief",
                              {"Min-Expires: " + std::to_string(*required)}, toTagFor(request));
    return accept(request, expires, *verdict.account, peer, local);
}

std::string Registrar::accept(const SipDatagram& request, unsigned expires,
                              const AccountSpec& account, const Ipv4Endpoint& peer,
                              const Ipv4Endpoint& local) {
    // An expiry of 0 removes the user's registration; any other is recorded with the peer and
    // local endpoint as a SIP, not text-mode, registration.
    if (expires == 0) {
        registrations_.remove(account.user);
    } else {
        registrations_.record({account.user, peer, local, false, expires});
    }
    std::vector<std::string> leading = {"Contact: " + contactWithExpires(request, expires)};
    if (auto billing = billingHeaderLine(config_.options.billing, account); !billing.empty())
        leading.push_back(billing);
    if (config_.options.minExpires)
        leading.push_back("Min-Expires: " + std::to_string(*config_.options.minExpires));
    return buildSipAnswer(request, 200, "OK", leading, toTagFor(request));
}

bool Registrar::textCredentialsValid(const TextRegistration& registration,
                                     const AccountSpec& account) const {
    // All three must hold, and the client tag must also test true.
    return registration.pin == account.pin && registration.operatorCode == kOperatorCode &&
           registration.clientTag;
}

Registrar::TextAnswer Registrar::answerTextRegistration(const TextRegistration& registration,
                                                        const Ipv4Endpoint& peer,
                                                        const Ipv4Endpoint& local) {
    const AccountSpec* account = findAccount(config_, registration.user);
    bool accepted = false;
    // A refresh carries no credentials, so it is accepted only when this user already holds a
    // text-mode registration from the same peer address and port. A user with no account is always
    // refused.
    if (account && registration.refreshOnly()) {
        const Registration* known = registrations_.find(registration.user);
        accepted = known && known->textMode && known->peer == peer;
    } else if (account) {
        accepted = textCredentialsValid(registration, *account);
    }
    if (!accepted) return {"SIP/2.0 403RG2 Forbidden\r\n", false};
    // Recorded as text-mode with expiry 0; a later refresh from the same peer looks for exactly
    // this entry.
    registrations_.record({account->user, peer, local, true, 0});
    std::string text = "SIP/2.0 200RG2 OK\r\n";
    if (auto billing = billingHeaderLine(config_.options.billing, *account); !billing.empty())
        text += billing + "\r\n";
    return {text, true};
}

}  // namespace talvo::sim
