// Media start and stop as call control sees them. The media threads read the destination and
// the active flag set here.
#include "engine/phone_engine.h"

namespace talvo {

bool PhoneEngine::startMediaSession() {
    if (remoteMediaAddress.empty() || remoteMediaPort == 0) return false;
    auto address = parseDottedAddress(remoteMediaAddress);
    if (!address) return false;
    mediaDestination = {*address, static_cast<std::uint16_t>(remoteMediaPort)};
    mediaActive = true;
    return true;
}

void PhoneEngine::stopMediaSession() {
    mediaActive = false;
}

}  // namespace talvo
