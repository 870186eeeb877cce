#pragma once

#include <QString>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "records/record_files.h"
#include "tests/support/engine_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/support/fake_media.h"
#include "ui/phone_window.h"

namespace talvo::test {

// A handset window in a fresh home directory with recording media controls. Message boxes
// are recorded instead of shown, and the process end is only noted. The test plays the
// directory, the switch and the balance server on loopback sockets; the engine runs only
// once start() or startRegistered() is called.
class WindowHarness {
  public:
    // `audioNames`: whether the audio device names are already saved.
    explicit WindowHarness(bool audioNames = true);
    ~WindowHarness();

    // Takes the account 1001/1234 and initialises the window without starting the engine.
    void initialiseOffline();
    // Initialises with the engine running, answers its directory request, accepts its first
    // REGISTER and waits until the window shows "Registered". Extra directory attributes
    // (framed) go with the answer.
    bool startRegistered(const Bytes& extraAttributes = {});

    // The engine's call state now.
    CallState callState();
    // The content of a record file; "<missing>" when there is none.
    std::string fileText(const std::string& name) const;
    QString text(int controlId) const { return window->controlText(controlId); }
    bool waitForText(int controlId, const QString& text);

    TempDir home;
    RecordFiles files;
    FakeMedia media;
    TestPeer directory;
    TestPeer sipSwitch;
    TestPeer balance;
    Ipv4Endpoint phoneSip{};
    std::vector<std::pair<QString, QString>> messages;  // text, caption
    int exitCode = -1;
    std::unique_ptr<PhoneWindow> window;
};

}  // namespace talvo::test
