#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/line_volume.h"
#include "media/volume_sink.h"

namespace talvo {

// The volume sliders' levels on this system's speaker and microphone lines: the sound
// server's default sink and source where one runs, else the ALSA mixers of the sound cards,
// else nowhere.
class SystemVolumeSink : public VolumeSink {
  public:
    // `inputDeviceName` is asked each time the microphone level is set, since the choice of
    // capture device can change meanwhile; it may be empty.
    explicit SystemVolumeSink(std::function<std::string()> inputDeviceName);
    // With the mixers to try, in order.
    SystemVolumeSink(std::function<std::string()> inputDeviceName,
                     std::vector<std::unique_ptr<LineVolumeControl>> mixers);

    void setLineVolume(VolumeLine line, int level) override;

  private:
    std::function<std::string()> inputDeviceName_;
    std::mutex mutex_;  // one mixer conversation at a time
    std::vector<std::unique_ptr<LineVolumeControl>> mixers_;
};

}  // namespace talvo
