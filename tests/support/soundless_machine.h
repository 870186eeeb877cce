#pragma once

#include <string>
#include <vector>

namespace talvo::test {

// The environment ("NAME=value" entries) of a machine without sound devices, whatever this
// machine has: PortAudio over an ALSA whose only PCM, "default", is a sound card that is not
// there, no PulseAudio server to reach and no JACK server to start. Writes its ALSA
// configuration into `directory`.
std::vector<std::string> soundlessEnvironment(const std::string& directory);

}  // namespace talvo::test
