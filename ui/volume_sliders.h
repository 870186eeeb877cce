#pragma once

#include <QObject>

#include "engine/volume_control.h"
#include "media/volume_sink.h"
#include "records/record_files.h"

class QSlider;

namespace talvo {

class PhoneEngine;

// The speaker and microphone sliders: placed from the saved positions at start-up, applied to
// the media path and the system lines when the user lets go of them (or steps them with the
// keyboard or wheel), saved at exit.
class VolumeSliders : public QObject {
    Q_OBJECT

  public:
    VolumeSliders(PhoneEngine& engine, VolumeSink& sink, RecordFiles files, QSlider& speaker,
                  QSlider& microphone, QObject* parent = nullptr);

    void start();
    void save() const;
    SliderPositions positions() const;

  private:
    void watch(QSlider& slider, void (*apply)(PhoneEngine&, VolumeSink&, int));

    PhoneEngine& engine_;
    VolumeSink& sink_;
    RecordFiles files_;
    QSlider& speaker_;
    QSlider& microphone_;
};

}  // namespace talvo
