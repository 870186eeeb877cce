/*
 * Carries volume between the saved slider positions, the engine and the audio sink. At start,
 * saved positions become line levels for the sink, while the engine gets fixed start gain and
 * volume. Later slider moves reach both, and the positions are written back on saving.
 */
#include "engine/volume_control.h"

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
    engine.presetSpeakerVolume(kStartSpeakerVolume);
    // The sliders are set from the levels actually applied, turned back into positions.
    return {positionOfLevel(micLevel), positionOfLevel(speakerLevel)};
}

// The sink belongs to the audio layer: it is called outside the engine lock.
void applySpeakerPosition(PhoneEngine& engine, VolumeSink& sink, int position) {
    int level = levelOfPosition(position);
    engine.changeSpeakerVolume(level);
    sink.setLineVolume(VolumeLine::Speaker, level);
}

void applyMicrophonePosition(PhoneEngine& engine, VolumeSink& sink, int position) {
    // The engine takes the slider position itself as its gain, while the sink gets the level
    // derived from that position.
    engine.setMicGain(position);
    sink.setLineVolume(VolumeLine::Microphone, levelOfPosition(position));
}

void saveSliderPositions(const RecordFiles& files, const SliderPositions& positions) {
    writeSavedPosition(files, kMicVolumeFile, positions.microphone);
    writeSavedPosition(files, kSpeakerVolumeFile, positions.speaker);
}

}  // namespace talvo
