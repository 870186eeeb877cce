/*
 * Picks the engine's audio backend from the options and hands it to the engine in one call,
 * together with the capture mode, the saved input device and the ring frames. Capture or playback
 * files take precedence over --audio null, and --audio null takes precedence over the system's
 * devices.
 */
#include "app/audio_setup.h"

#include "engine/volume_settings.h"
#include "media/audio_engine.h"
#include "media/clocked_audio_devices.h"
#include "media/sound_resources.h"

namespace talvo {

bool configureEngineAudio(PhoneEngine& engine, const RecordFiles& files,
                          const AudioOptions& options, std::string& error) {
    std::unique_ptr<AudioEngine> audio;
    if (!options.captureFile.empty() || !options.playbackFile.empty()) {
        audio = openFileAudioEngine(options.captureFile, options.playbackFile, error);
        // A file that cannot be used returns here, before configureAudio, so the engine gets no
        // backend at all.
        if (!audio) return false;
    } else if (options.nullAudio) {
        audio = makeNullAudioEngine();
    } else {
        audio = makePortAudioEngine();
    }
    // The echo-cancelling capture is this platform's newer capture path; the wave-device
    // capture stays available on request.
    int endpointAudioMode = options.legacyCapture ? 0 : 1;
    engine.configureAudio(std::move(audio), endpointAudioMode, readDeviceChoice(files).input,
                          loadRingFrames(findSoundsDirectory()));
    return true;
}

}  // namespace talvo
