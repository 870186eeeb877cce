#pragma once

#include <memory>
#include <optional>

#include "app/console_options.h"
#include "engine/deployment.h"
#include "records/record_files.h"

namespace talvo {

class EngineLog;
class PhoneWindow;
class PortAudioDeviceCatalogue;
class RunningPhoneLock;
class SingleInstance;
class SystemVolumeSink;
class WavKeyTonePlayer;

// The handset program put together: deployment settings, record files in the home directory,
// the sound devices, line volume and key tones, the window, and the local server a second
// start reaches. Needs the QApplication; the event loop runs outside.
class WindowPhone {
  public:
    explicit WindowPhone(const PhoneOptions& options);
    ~WindowPhone();
    WindowPhone(const WindowPhone&) = delete;
    WindowPhone& operator=(const WindowPhone&) = delete;

    // The start-up up to the shown handset: a phone already running with the same record
    // directory gets the start (a window) or refuses it (a phone on a terminal); then the
    // deployment, the account (the dialog when none is saved or given), the audio devices,
    // the engine's sound and the window. Returns the exit code when the program ends
    // here, nothing when the handset is up.
    std::optional<int> start();

    // Once start() brought the handset up.
    PhoneWindow* window() { return window_.get(); }
    bool running() const { return running_; }

  private:
    PhoneOptions options_;
    Deployment deployment_;
    std::unique_ptr<RecordFiles> files_;
    std::unique_ptr<RunningPhoneLock> lock_;
    std::unique_ptr<PortAudioDeviceCatalogue> devices_;
    std::unique_ptr<SystemVolumeSink> volume_;
    std::unique_ptr<WavKeyTonePlayer> tones_;
    std::unique_ptr<EngineLog> engineLog_;  // outlives the window's engine
    std::unique_ptr<PhoneWindow> window_;
    std::unique_ptr<SingleInstance> instance_;
    bool running_ = false;
};

// Runs the phone as its handset window until the user exits; returns the exit code.
int runWindowPhone(const PhoneOptions& options, int& argc, char** argv);

}  // namespace talvo
