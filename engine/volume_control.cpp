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
    bool playbackNow = false;
    {
        std::lock_guard<std::recursive_mutex> guard(engine.lock());
        if (level != engine.speakerVolume) {
            engine.speakerVolume = level;
            playbackNow = engine.mediaActive || engine.localRingPlayback;
        }
    }
    if (playbackNow) sink.setPlaybackVolume(level);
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
