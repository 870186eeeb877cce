// Call control: the steps of the call state machine the dispatcher routes to.
#include "engine/phone_engine.h"

namespace talvo {

void PhoneEngine::onTransferAccepted() {}
void PhoneEngine::onInviteSuccess(std::string_view) {}
void PhoneEngine::onByeAccepted() {}
void PhoneEngine::onCancelAccepted(std::string_view) {}
void PhoneEngine::onIncomingInvite(std::string_view) {}
void PhoneEngine::answerWithOk(std::string_view) {}
void PhoneEngine::onProvisional(std::string_view, int) {}
void PhoneEngine::onInviteFailure(std::string_view) {}
void PhoneEngine::onInviteChallenge(std::string_view) {}
void PhoneEngine::onRemoteBye(std::string_view) {}
void PhoneEngine::onRemoteCancel(std::string_view) {}
void PhoneEngine::onRequestTerminated(std::string_view) {}

void PhoneEngine::shutdown() {
    stop();
}

}  // namespace talvo
