#pragma once

namespace talvo {

// Probing sound cards and servers that are not there makes ALSA and JACK print pages of
// complaints on standard error; the phone has nothing to say about them, so they are switched
// off for the whole process before the first probe.
void quietenSoundLibraries();

}  // namespace talvo
