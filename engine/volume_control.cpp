#include "engine/volume_control.h"

#include <mutex>

#include "engine/phone_engine.h"
#include "engine/volume_settings.h"

namespace talvo {

SliderPositions applyStartupVolumes(PhoneEngine& engine, VolumeSink& sink,
                                    const RecordFiles& files) {
    int micLevel = startupLevel(readSavedPosition(files, kMicVolumeFile), kDefaultMicLevel);
    sink.setLineVolume(VolumeLine::Microphone, micLevel);
    engine.setMicGain(kStartMicGain);
    int speakerLevel =
        startupLevel(readSavedPosition(files, kSpeakerVolumeFile), kDefaultSpeakerLevel);
    sink.setLineVolume(VolumeLine::Speaker, speakerLevel);
    {
        // The playback takes this level when it starts; nothing is applied now.
        std::lock_guard<std::recursive_mutex> guard(engine.lock());
        engine.speakerVolume = kStartSpeakerVolume;
    }
    return {positionOfLevel(micLevel), positionOfLevel(speakerLevel)};
}

// The sink belongs to the audio layer: it is called outside the engine lock.
void applySpeakerPosition(PhoneEngine& engine, VolumeSink& sink, int position) {
    int level = levelOfPosition(position);
    {
        std::lock_guard<std::recursive_mutex> guard(engine.lock());
        if (level != engine.speakerVolume) {
            // The playback takes a new level at once only while a call's sound plays;
            // otherwise it keeps the one it has until the next move during a call.
            if (engine.mediaActive || engine.localRingPlayback)
                engine.setSpeakerVolume(level);
            else
                engine.speakerVolume = level;
        }
    }
    sink.setLineVolume(VolumeLine::Speaker, level);
}

void applyMicrophonePosition(PhoneEngine& engine, VolumeSink& sink, int position) {
    engine.setMicGain(position);
    sink.setLineVolume(VolumeLine::Microphone, levelOfPosition(position));
}

void saveSliderPositions(const RecordFiles& files, const SliderPositions& positions) {
    writeSavedPosition(files, kMicVolumeFile, positions.microphone);
    writeSavedPosition(files, kSpeakerVolumeFile, positions.speaker);
}

}  // namespace talvo
