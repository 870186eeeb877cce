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

SipIdentity PhoneEngine::sipIdentity() const {
    SipIdentity identity;
    identity.switchHost = service.switchHost;
    identity.switchPort = service.switchPort;
    identity.userName = account.userName;
    identity.callerId = account.callerId;
    identity.localAddress = localAddress;
    identity.localSipPort = localSipPort;
    return identity;
}

void PhoneEngine::sendRegistration() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    ++registerAttempts;
    if (!registered && callState == kCallNone) screen_.showStatus("Registering...");
    ++dialog.registerCSeq;
    std::string message;
    if (service.signallingMode == 2) {
        message =
            buildTextRegistration(account.userName, account.callerId, account.password, registered);
    } else {
        SipIdentity identity = sipIdentity();
        // A retry after a challenge keeps the tag the challenge saw.
        if (!digest.registerAuthPending) dialog.registerTag = "111" + clockDigits();
        std::string branch = std::string(kRegisterBranchPrefix) + clockDigits();
        std::string authorization = buildAuthorizationLine(
            digest, true, account.userName, account.password, switchHostText(identity), "");
        RegisterParams params;
        params.registerTag = dialog.registerTag;
        params.branch = branch;
        params.registerIdCounter = dialog.registerIdCounter;
        params.registerCSeq = dialog.registerCSeq;
        params.expiry = static_cast<unsigned long>(expiry);
        params.authorizationLine = authorization;
        message = buildRegister(identity, params);
        dialog.registerCarriedCredentials = !authorization.empty();
        dialog.registerCredentialNonce = digest.nonce;
        dialog.registerCredentialsFresh = dialog.registerNonceFresh;
    }
    sendText(message);
}

void PhoneEngine::onRegistrationAccepted() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (callState == kCallNone) {
        callState = kCallIdle;
        screen_.showStatus("Registered");
    } else if (dialog.loginRefused && callState == kCallIdle) {
        screen_.showStatus("Registered");  // the refusal on the screen is over
    }
    dialog.loginRefused = false;
    dialog.registerNonceFresh = false;
    registerAttempts = 0;
    registerRetryAtMs = 0;
    registerBackoffMs = 0;
    registered = true;
    sendBalanceQuery();
}

void PhoneEngine::onRegisterOk(std::string_view text) {
    showBilling(text);
    onRegistrationAccepted();
    if (auto minimum = readMinExpires(text)) expiry = *minimum;
}

void PhoneEngine::onIntervalTooBrief(std::string_view text) {
    if (auto minimum = readMinExpires(text)) expiry = *minimum;
    sendRegistration();
}

void PhoneEngine::onRegisterChallenge(std::string_view text, int status) {
    if (dialog.refusedRegisterCSeq == dialog.registerCSeq) return;
    // The next REGISTER answers this challenge, whatever happens now.
    readChallenge(text, status, digest);
    dialog.registerNonceFresh = true;
    // Credentials kept from an earlier challenge may meet a nonce the switch no longer knows
    // (it restarted, or its nonces expire, often without saying "stale"): one that comes with
    // a new nonce is answered once more. Only credentials made with the nonce just offered,
    // challenged again, are a refusal.
    bool storedCredentialsOutdated =
        !dialog.registerCredentialsFresh && digest.nonce != dialog.registerCredentialNonce;
    if (!dialog.registerCarriedCredentials || challengeIsStale(text) || storedCredentialsOutdated) {
        sendRegistration();
        return;
    }
    // Credentials were sent and refused: the PIN is wrong. Asking again at once would flood
    // the switch (and get the address blocked); wait, longer after each refusal.
    registerAttempts = 0;
    dialog.refusedRegisterCSeq = dialog.registerCSeq;
    dialog.loginRefused = true;
    if (callState == kCallNone || callState == kCallIdle) screen_.showStatus("Invalid Login");
    long interval = registered ? kRegisterRefreshMs : kRegisterRetryMs;
    registerBackoffMs = registerBackoffMs == 0
                            ? interval
                            : std::min(registerBackoffMs * 3, kLongestRegisterBackoffMs);
    registerRetryAtMs = processClockMs() + registerBackoffMs;
}

void PhoneEngine::showBilling(std::string_view text) {
    if (auto balance = billingBalanceText(text)) showBalanceText(*balance);
}

}  // namespace talvo
