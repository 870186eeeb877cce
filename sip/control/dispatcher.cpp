// Routes every text from the switch, by its status line, request line and CSeq line alone,
// to the step that handles it. Keeps no state of its own.
#include <array>

#include "engine/phone_engine.h"
#include "sip/message_fields.h"
#include "sip/text_ops.h"

namespace talvo {
namespace {

constexpr std::array<int, 14> kInviteFailures = {403, 404, 408, 410, 480, 484, 486,
                                                 488, 500, 501, 502, 503, 504, 603};
constexpr std::array<int, 13> kTextRegistrationFailures = {403, 404, 408, 410, 480, 486, 488,
                                                           500, 501, 502, 503, 504, 603};

template <std::size_t N>
bool isOneOf(int status, const std::array<int, N>& codes) {
    for (int code : codes)
        if (code == status) return true;
    return false;
}

// The three digits after "SIP/2.0 "; 0 for a request. A code position holding anything but
// digits gives -1, which no rule takes.
int statusOf(std::string_view text) {
    if (!startsWithNoCase(text, "SIP/2.0 ")) return 0;
    if (text.size() < 11) return -1;
    int status = 0;
    for (std::size_t i = 8; i < 11; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        status = status * 10 + (text[i] - '0');
    }
    return status;
}

bool has(std::string_view text, std::string_view pattern) {
    return containsNoCase(text, pattern) != kNotFound;
}

}  // namespace

void PhoneEngine::dispatchSip(std::string_view text) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    int status = statusOf(text);
    if (service.signallingMode == 2 && status > 0 && text.substr(11, 3) == "RG2") {
        onTextRegistrationAnswer(text, status);
        return;
    }
    std::string cseq = copyCSeqLine(text);

    if (status == 202) {
        onTransferAccepted();
    } else if (status == 200) {
        if (has(cseq, "REGISTER")) {
            onRegisterOk(text);
        } else if (has(cseq, "INVITE")) {
            onInviteSuccess(text);
        } else if (has(cseq, "BYE")) {
            onByeAccepted();
        } else if (has(cseq, "CANCEL")) {
            onCancelAccepted(text);
        }
    } else if (startsWithNoCase(text, "INVITE")) {
        onIncomingInvite(text);
    } else if (startsWithNoCase(text, "NOTIFY") || startsWithNoCase(text, "OPTIONS") ||
               startsWithNoCase(text, "INFO")) {
        answerWithOk(text);
    } else if ((status == 180 || status == 183) && callState != kCallIncoming) {
        if (has(cseq, "INVITE")) onProvisional(text, status);
    } else if (isOneOf(status, kInviteFailures)) {
        if (has(cseq, "INVITE"))
            onInviteFailure(text);
        else if (has(cseq, "REGISTER"))
            screen_.showStatus("Invalid Login");
    } else if (status == 401 || status == 407) {
        onChallenge(text, status);
    } else if (startsWithNoCase(text, "BYE sip:")) {
        onRemoteBye(text);
    } else if (startsWithNoCase(text, "CANCEL sip:")) {
        onRemoteCancel(text);
    } else if (status == 487) {
        onRequestTerminated(text);
    } else if (status == 423 && has(cseq, "REGISTER")) {
        onIntervalTooBrief(text);
    }
}

void PhoneEngine::onTextRegistrationAnswer(std::string_view text, int status) {
    if (status == 200) {
        showBilling(text);
        onRegistrationAccepted();
    } else if (isOneOf(status, kTextRegistrationFailures)) {
        screen_.showStatus("Invalid Login");
    }
}

}  // namespace talvo
