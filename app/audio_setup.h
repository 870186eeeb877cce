#pragma once

#include <string>

#include "engine/phone_engine.h"
#include "records/record_files.h"

namespace talvo {

// How the front ends run the phone's sound.
struct AudioOptions {
    bool nullAudio = false;      // no devices: silence in, nothing out
    std::string captureFile;     // an 8 kHz mono 16-bit WAV played as the microphone
    std::string playbackFile;    // a WAV that records what the speaker plays
    bool legacyCapture = false;  // the wave-device capture all the time, no echo canceller
};

// Gives the engine its audio backend, capture mode, chosen input device and ring frames
// (before the engine starts). False, with the reason in `error`, when a file cannot be used.
bool configureEngineAudio(PhoneEngine& engine, const RecordFiles& files,
                          const AudioOptions& options, std::string& error);

}  // namespace talvo
