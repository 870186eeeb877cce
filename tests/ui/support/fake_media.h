/*
 * Gathers four recording fakes of the media interfaces in one struct, and controls() hands them to
 * the window together. Each fake only appends what it is asked to a public vector, so a test reads
 * those vectors afterwards in call order.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/media_controls.h"

namespace talvo::test {

// Media controls that remember what the window asked of them.
struct FakeMedia {
    struct Devices : AudioDeviceCatalogue {
        // Both lists start with one name, so the window finds a device to choose without setup; a
        // test may replace them first.
        std::vector<std::string> capture{"default"};
        std::vector<std::string> playback{"default"};
        std::vector<std::string> captureDevices() const override { return capture; }
        std::vector<std::string> playbackDevices() const override { return playback; }
    };
    struct Volume : VolumeSink {
        std::vector<std::pair<VolumeLine, int>> lines;
        void setLineVolume(VolumeLine line, int level) override { lines.emplace_back(line, level); }
    };
    struct Tones : KeyTonePlayer {
        std::vector<int> played;
        void play(int sound) override { played.push_back(sound); }
    };
    struct Dtmf : DtmfSink {
        std::vector<int> events;
        void queueDtmf(int event) override { events.push_back(event); }
    };

    Devices devices;
    Volume volume;
    Tones tones;
    Dtmf dtmf;

    MediaControls controls() { return {devices, volume, tones, &dtmf}; }
};

}  // namespace talvo::test
