#pragma once

#include "engine/volume_settings.h"
#include "media/audio_device_catalogue.h"
#include "ui/skin_dialog.h"

class QComboBox;

namespace talvo {

// "Audio Setting": the capture and the playback device. The lists are read afresh every time
// the dialog is shown; each selects the saved name when it is offered, else its first entry.
// OK ends it accepted with the selection in choice(); Cancel and the corner button end it
// without one.
class AudioDialog : public SkinDialog {
    Q_OBJECT

  public:
    AudioDialog(const AudioDeviceCatalogue& devices, AudioDeviceChoice saved,
                QWidget* parent = nullptr);

    AudioDeviceChoice choice() const;
    QComboBox* captureList() const { return capture_; }
    QComboBox* playbackList() const { return playback_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    const AudioDeviceCatalogue& devices_;
    AudioDeviceChoice saved_;
    QComboBox* capture_;
    QComboBox* playback_;
};

}  // namespace talvo
