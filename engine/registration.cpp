// Registration with the switch: the SIP REGISTER, or the text registration of signalling
// mode 2, and what their answers change.
#include <algorithm>

#include "engine/balance.h"
#include "engine/phone_engine.h"
#include "engine/registration_schedule.h"
#include "platform/process_clock.h"
#include "sip/billing.h"
#include "sip/sip_requests.h"
#include "sip/text_registration.h"

namespace talvo {

void PhoneEngine::sendRegistration() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    ++registerAttempts_;
    if (!registered_ && idleState_ == CallState::None && calls_.empty())
        screen_.showStatus("Registering...");
    ++session_.registerCSeq;
    std::string message;
    if (service_.signallingMode == 2) {
        message = buildTextRegistration(account_.userName, account_.callerId, account_.password,
                                        registered_);
    } else {
        SipIdentity identity = sipIdentity();
        // A retry after a challenge keeps the tag the challenge saw.
        if (!digest_.registerAuthPending) session_.registerTag = "111" + clockDigits();
        std::string branch = std::string(kRegisterBranchPrefix) + clockDigits();
        std::string authorization = buildAuthorizationLine(
            digest_, true, account_.userName, account_.password, switchHostText(identity), "");
        RegisterParams params;
        params.registerTag = session_.registerTag;
        params.branch = branch;
        params.registerIdCounter = session_.registerIdCounter;
        params.registerCSeq = session_.registerCSeq;
        params.expiry = static_cast<unsigned long>(expiry_);
        params.authorizationLine = authorization;
        message = buildRegister(identity, params);
        session_.registerCarriedCredentials = !authorization.empty();
        session_.registerCredentialNonce = digest_.nonce;
        session_.registerCredentialsFresh = session_.registerNonceFresh;
    }
    sendToSwitch(message);
}

void PhoneEngine::onRegistrationAccepted() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (idleState_ == CallState::None) {
        idleState_ = CallState::Idle;
        if (calls_.empty()) screen_.showStatus("Registered");
    } else if (session_.loginRefused && calls_.empty()) {
        screen_.showStatus("Registered");  // the refusal on the screen is over
    }
    session_.loginRefused = false;
    session_.registerNonceFresh = false;
    registerAttempts_ = 0;
    registerRetryAtMs_ = 0;
    registerBackoffMs_ = 0;
    registered_ = true;
    sendBalanceQuery();
}

void PhoneEngine::onRegisterOk(std::string_view text) {
    showBilling(text);
    onRegistrationAccepted();
    if (auto minimum = readMinExpires(text)) expiry_ = *minimum;
}

void PhoneEngine::onIntervalTooBrief(std::string_view text) {
    if (auto minimum = readMinExpires(text)) expiry_ = *minimum;
    sendRegistration();
}

void PhoneEngine::onRegisterChallenge(std::string_view text, int status) {
    if (session_.refusedRegisterCSeq == session_.registerCSeq) return;
    // The next REGISTER answers this challenge, whatever happens now.
    readChallenge(text, status, digest_);
    session_.registerNonceFresh = true;
    // Credentials kept from an earlier challenge may meet a nonce the switch no longer knows
    // (it restarted, or its nonces expire, often without saying "stale"): one that comes with
    // a new nonce is answered once more. Only credentials made with the nonce just offered,
    // challenged again, are a refusal.
    bool storedCredentialsOutdated =
        !session_.registerCredentialsFresh && digest_.nonce != session_.registerCredentialNonce;
    if (!session_.registerCarriedCredentials || challengeIsStale(text) ||
        storedCredentialsOutdated) {
        sendRegistration();
        return;
    }
    // Credentials were sent and refused: the PIN is wrong. Asking again at once would flood
    // the switch (and get the address blocked); wait, longer after each refusal.
    registerAttempts_ = 0;
    session_.refusedRegisterCSeq = session_.registerCSeq;
    session_.loginRefused = true;
    if (calls_.empty()) screen_.showStatus("Invalid Login");
    long interval = registered_ ? kRegisterRefreshMs : kRegisterRetryMs;
    registerBackoffMs_ = registerBackoffMs_ == 0
                             ? interval
                             : std::min(registerBackoffMs_ * 3, kLongestRegisterBackoffMs);
    registerRetryAtMs_ = processClockMs() + registerBackoffMs_;
}

void PhoneEngine::showBilling(std::string_view text) {
    if (auto balance = billingBalanceText(text)) showBalanceText(*balance);
}

}  // namespace talvo
