#include "tests/support/soundless_machine.h"

#include <fstream>

namespace talvo::test {

std::vector<std::string> soundlessEnvironment(const std::string& directory) {
    const std::string alsa = directory + "/alsa-without-devices.conf";
    // (A configuration with no PCM at all makes PortAudio 19.6 fail an assertion.)
    std::ofstream(alsa) << "pcm.default { type hw card \"TalvoNoSuchCard\" }\n"
                           "ctl.default { type hw card \"TalvoNoSuchCard\" }\n";
    return {"ALSA_CONFIG_PATH=" + alsa,
            "PULSE_SERVER=unix:" + directory + "/no-pulse-server/native", "PULSE_NO_SPAWN=1",
            "JACK_NO_START_SERVER=1", "JACK_DEFAULT_SERVER=talvo-no-jack-server"};
}

}  // namespace talvo::test
