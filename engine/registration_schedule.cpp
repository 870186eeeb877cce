// The registration schedule, kept by the SIP receive thread: asks the service directory until
// the switch is known, then keeps the registration alive, and goes back to the directory when
// registration keeps failing.
#include <algorithm>

#include "engine/phone_engine.h"
#include "engine/registration_schedule.h"
#include "platform/process_clock.h"

namespace talvo {

void PhoneEngine::registrationPass(int& sleepMs) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (service_.switchHost[0] == '\0') {
        // A cached record of the text-registration mode goes straight to the switch.
        ServiceRecord cached = ServiceRecord::initial(deployment_);
        std::uint8_t image[ServiceRecord::kImageSize];
        std::size_t n = files_.readSettings(kServiceCacheFile, image, sizeof image);
        cached.overlayImage(image, n);
        if (n > 0 && cached.signallingMode == 2 && cached.switchHost[0] != '\0') {
            loadServiceCache();
            sendRegistration();
            sleepMs = kRegisterRetryMs;
            return;
        }
        sendDirectoryRequest();
        static thread_local unsigned long pass = 0;
        ++pass;
        if (traceHook_) trace("Sending Stun Request " + std::to_string(pass));
        sleepMs = kDirectoryPassMs;
        return;
    }
    if (registerRetryAtMs_ != 0) {
        // A refused PIN: wait (a newly entered one reschedules the pass).
        long wait = registerRetryAtMs_ - processClockMs();
        if (wait > 0) {
            sleepMs = static_cast<int>(std::min(wait, kLongestRegisterBackoffMs));
            return;
        }
    }
    bool failing = registerAttempts_ > kMaxUnansweredRegisters &&
                   (service_.signallingMode == 2 || !registered_);
    if (failing) {
        registerAttempts_ = 0;
        if (calls_.empty() && idleState_ == CallState::None) resetServiceState();
        setDirectoryMode(2);
        sendMode2Request();
        sleepMs = kRegisterRetryMs;
    } else if (registered_) {
        sendRegistration();
        sleepMs = kRegisterRefreshMs;
    } else {
        sendRegistration();
        sleepMs = kRegisterRetryMs;
    }
}

}  // namespace talvo
