/*
 * Ties the speaker and microphone sliders to the volumes: each slider is watched with its own
 * apply function, which receives the engine, the sink and the 0–100 position. start applies the
 * start-up volumes from the record files and places the sliders to match, and save writes the
 * current positions back.
 */
#include "ui/volume_sliders.h"

#include <QSignalBlocker>
#include <QSlider>

namespace talvo {

VolumeSliders::VolumeSliders(PhoneEngine& engine, VolumeSink& sink, RecordFiles files,
                             QSlider& speaker, QSlider& microphone, QObject* parent)
    : QObject(parent),
      engine_(engine),
      sink_(sink),
      files_(std::move(files)),
      speaker_(speaker),
      microphone_(microphone) {
    for (QSlider* slider : {&speaker_, &microphone_}) slider->setRange(0, 100);
    watch(speaker_, &applySpeakerPosition);
    watch(microphone_, &applyMicrophonePosition);
}

void VolumeSliders::watch(QSlider& slider, void (*apply)(PhoneEngine&, VolumeSink&, int)) {
    connect(&slider, &QSlider::sliderReleased, this,
            [this, &slider, apply] { apply(engine_, sink_, slider.value()); });
    // Steps that do not drag the handle (keys, wheel, a click on the groove) end at once.
    connect(&slider, &QSlider::valueChanged, this, [this, &slider, apply](int value) {
        // During a drag this is skipped; the release handler applies the final value once.
        if (!slider.isSliderDown()) apply(engine_, sink_, value);
    });
}

void VolumeSliders::start() {
    SliderPositions shown = applyStartupVolumes(engine_, sink_, files_);
    // Blocking signals stops placing the sliders from applying the volumes a second time.
    QSignalBlocker speakerQuiet(&speaker_), microphoneQuiet(&microphone_);
    speaker_.setValue(shown.speaker);
    microphone_.setValue(shown.microphone);
}

SliderPositions VolumeSliders::positions() const {
    return {microphone_.value(), speaker_.value()};
}

void VolumeSliders::save() const {
    saveSliderPositions(files_, positions());
}

}  // namespace talvo
