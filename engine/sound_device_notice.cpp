/*
 * Chooses the notice from which devices opened. The checks run in this order: both missing, then
 * the microphone only, then the speaker only.
 */
#include "engine/sound_device_notice.h"

namespace talvo {

std::string soundDeviceNotice(bool microphone, bool speaker) {
    if (!microphone && !speaker) {
        return "Sound devices unavailable: neither the microphone nor the speaker could be "
               "opened. The call continues without them; neither side hears the other.";
    }
    if (!microphone) {
        return "Sound device unavailable: the microphone could not be opened. The call "
               "continues without it; the other side hears silence.";
    }
    if (!speaker) {
        return "Sound device unavailable: the speaker could not be opened. The call continues "
               "without it; you will not hear the other side.";
    }
    // Both devices opened, so the empty text means no notice is due.
    return {};
}

}  // namespace talvo
