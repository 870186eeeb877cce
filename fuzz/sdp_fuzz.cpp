// Peer session descriptions arrive in SIP messages from the switch and from callers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "media/sdp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view message(reinterpret_cast<const char*>(data), size);
    talvo::PeerSession peer = talvo::readPeerSession(message);
    if (peer.remoteMediaAddress.size() > 15) std::abort();
    if (peer.dtmfPayloadType != 96 && peer.dtmfPayloadType != 101) std::abort();
    return 0;
}
