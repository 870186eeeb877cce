#pragma once

#include "media/volume_sink.h"
#include "records/record_files.h"

namespace talvo {

class PhoneEngine;

// Slider positions, 0..100.
struct SliderPositions {
    int microphone = 0;
    int speaker = 0;
};

// Start-up: sets the system lines from the saved positions, starts the media path at its
// fixed levels, and returns the positions the sliders show.
SliderPositions applyStartupVolumes(PhoneEngine& engine, VolumeSink& sink,
                                    const RecordFiles& files);
// A released speaker slider: the engine's speaker volume (and the playback volume at once
// when it changed while a call's sound plays), then the system speaker line.
void applySpeakerPosition(PhoneEngine& engine, VolumeSink& sink, int position);
// A released microphone slider: the media path's gain, then the system microphone line.
void applyMicrophonePosition(PhoneEngine& engine, VolumeSink& sink, int position);
// Exit: saves both positions, microphone first.
void saveSliderPositions(const RecordFiles& files, const SliderPositions& positions);

}  // namespace talvo
