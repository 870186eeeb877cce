#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace talvo {

// PortAudio, set up for as long as one of these lives. PortAudio's own set-up and teardown,
// and the opening and closing of its streams, are not safe from several threads at once: they
// all happen under portAudioLock(). Reading and writing a stream need no lock.
//
// PortAudio scans the devices when it is first set up; the lists stay as they were then while
// any session lives.
class PortAudioSession {
  public:
    PortAudioSession();
    ~PortAudioSession();
    PortAudioSession(const PortAudioSession&) = delete;
    PortAudioSession& operator=(const PortAudioSession&) = delete;

    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

std::mutex& portAudioLock();

struct PortAudioDevice {
    int index = 0;     // PortAudio's device index
    std::string name;  // as listed (see listedDeviceName)
};

// The devices with inputs (or outputs), in PortAudio's order. Needs a live session.
std::vector<PortAudioDevice> listPortAudioDevices(bool inputs);

}  // namespace talvo
