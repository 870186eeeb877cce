#pragma once

#include "engine/dtmf_sink.h"
#include "media/audio_device_catalogue.h"
#include "media/key_tone_player.h"
#include "media/volume_sink.h"

namespace talvo {

// What the phone window needs from the audio layer. The referenced objects outlive the
// window. Without a `dtmf` sink, keypad digits go to the engine's own media path.
struct MediaControls {
    AudioDeviceCatalogue& devices;
    VolumeSink& volume;
    KeyTonePlayer& tones;
    DtmfSink* dtmf = nullptr;

    // Controls that list the default device and otherwise do nothing.
    static MediaControls silent() {
        static AudioDeviceCatalogue devices;
        static VolumeSink volume;
        static KeyTonePlayer tones;
        return {devices, volume, tones};
    }
};

}  // namespace talvo
