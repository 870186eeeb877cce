/*
 * Builds a PhoneWindow for a test and tears it down in a set order. The constructor installs a
 * message-box recorder and a process-end hook, and both write into the harness. The destructor
 * destroys the window and runs its queued events, and only then removes the recorder.
 * startRegistered performs the account, directory and register exchange that later steps of a test
 * depend on.
 */
#include "tests/ui/support/window_harness.h"

#include <mutex>

#include "engine/phone_engine.h"
#include "engine/volume_settings.h"
#include "tests/ui/support/ui_app.h"
#include "ui/message_box.h"

namespace talvo::test {

WindowHarness::WindowHarness(bool audioNames) : files(home.prefix()) {
    ensureUiApp();
    if (audioNames) saveDeviceChoice(files, {"default", "default"});
    MessageBoxes::setRecorder([this](const QString& text, const QString& caption) {
        messages.emplace_back(text, caption);
    });
    window = std::make_unique<PhoneWindow>(testDeployment(directory.endpoint()), files,
                                           media.controls());
    window->setProcessEnd([this](int code) { exitCode = code; });
}

WindowHarness::~WindowHarness() {
    window.reset();
    // Runs the events queued by the window's destruction while the recorder still writes into this
    // harness, so boxes raised on the way out are recorded rather than shown.
    settle();
    MessageBoxes::setRecorder({});
}

void WindowHarness::initialiseOffline() {
    window->useAccount(AccountBlock::fromLogin("1001", "1234", ""));
    window->ensureAudioDevices();
    window->initialise(false);
    settle();
}

bool WindowHarness::startRegistered(const Bytes& extraAttributes) {
    window->useAccount(AccountBlock::fromLogin("1001", "1234", ""));
    window->ensureAudioDevices();
    window->initialise(true);
    answerFirstDirectoryRequest(directory, sipSwitch, balance, extraAttributes);
    auto phone = acceptFirstRegister(sipSwitch);
    if (!phone) return false;
    phoneSip = *phone;
    return waitForText(1025, QStringLiteral("Registered"));
}

CallState WindowHarness::callState() {
    return window->engine().snapshot().callState;
}

std::string WindowHarness::fileText(const std::string& name) const {
    auto bytes = files.readWhole(name);
    // An absent file yields the text <missing> and not an empty string, so a check can tell it
    // from an empty file.
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
}

bool WindowHarness::waitForText(int controlId, const QString& expected) {
    return waitUntil([&] { return text(controlId) == expected; });
}

}  // namespace talvo::test
