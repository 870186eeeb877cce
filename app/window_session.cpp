/*
 * Runs the windowed phone: it builds the Qt application, defers to an already running copy, loads
 * the deployment settings, and wires the device catalogue, volume sink and key-tone player into
 * the handset window. It then sets the account and the engine's audio before entering the event
 * loop. It returns 0 when the start was handed over or when the loop ends, 1 when no account is
 * given or chosen, and 2 when the deployment or the audio setup fails. The second-start listener
 * is set up before the account step, so it is already active while the account dialog is showing.
 */
#include "app/window_session.h"

#include <QApplication>
#include <iostream>

#include "app/audio_setup.h"
#include "engine/account_store.h"
#include "engine/deployment.h"
#include "engine/media_controls.h"
#include "engine/phone_engine.h"
#include "engine/volume_settings.h"
#include "media/portaudio_device_catalogue.h"
#include "media/sound_resources.h"
#include "media/system_volume_sink.h"
#include "media/wav_key_tone_player.h"
#include "platform/home_dir.h"
#include "ui/message_box.h"
#include "ui/phone_window.h"
#include "ui/single_instance.h"

namespace talvo {
namespace {

void traceToStderr(std::string_view text) {
    std::cerr << "trace: " << text << std::endl;
}

// The copy already running gets the start; this one shows nothing.
bool handedToRunningCopy() {
    QString name = SingleInstance::executableName();
    qint64 running = SingleInstance::findRunningInstance(name);
    // A result of 0 means no other copy was found, so this start carries on.
    if (running == 0) return false;
    bool reached = SingleInstance::bringToFront(name, running);
    std::cerr << "talvo-phone: already running (process " << running << ")"
              << (reached ? "; brought it to the front" : "") << "\n";
    return true;
}

bool loadDeploymentFor(const PhoneOptions& options, Deployment& deployment) {
    std::string path = findDeploymentFile(options.deploymentFile);
    std::string error = "no deployment settings found (give --deployment FILE)";
    // An empty path skips loading, so the default message is the one reported and shown.
    if (!path.empty() && loadDeployment(path, deployment, error)) return true;
    std::cerr << "talvo-phone: " << error << "\n";
    MessageBoxes::show(nullptr, QString::fromStdString(error), QStringLiteral("TALVO PHONE"),
                       MessageIcon::Stop);
    return false;
}

}  // namespace

int runWindowPhone(const PhoneOptions& options, int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TALVO PHONE"));
    // Closing the last window does not end the event loop on its own.
    QApplication::setQuitOnLastWindowClosed(false);
    if (handedToRunningCopy()) return 0;

    Deployment deployment;
    if (!loadDeploymentFor(options, deployment)) return 2;
    RecordFiles files(homeDirectoryPrefix());
    PortAudioDeviceCatalogue devices;
    // The lambda holds its own copy of files and reads the stored input choice each time it is
    // called.
    SystemVolumeSink volume([files] { return readDeviceChoice(files).input; });
    WavKeyTonePlayer tones(findSoundsDirectory());
    PhoneWindow window(deployment, files, MediaControls{devices, volume, tones});
    if (options.trace) {
        window.engine().setTraceHook(traceToStderr);
        window.setTrace(traceToStderr);
    }
    // Until the handset is up, a second start brings forward the dialog that holds it back.
    bool running = false;
    SingleInstance instance;
    instance.listen([&window, &running] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->raise();
            modal->activateWindow();
        } else if (running) {
            window.raiseFromTray();
        }
        window.trace("brought to the front by a second start");
    });
    window.trace("listening for a second start");

    if (options.user) {
        // A login from the command line skips the stored account and the dialog; a missing
        // password or caller id becomes an empty string.
        window.useAccount(AccountBlock::fromLogin(*options.user, options.password.value_or(""),
                                                  options.callerId.value_or("")));
    } else if (!window.loadOrAskAccount()) {
        return 1;
    }
    window.ensureAudioDevices();
    std::string audioError;
    // This runs only after the account is set and the devices are ensured; a failure exits with 2
    // before the window is ever shown.
    if (!configureEngineAudio(window.engine(), files, options.audio, audioError)) {
        std::cerr << "talvo-phone: " << audioError << "\n";
        return 2;
    }
    window.initialise();
    window.show();
    // This is set only after show, so before that point a second start never raises the window
    // from the tray.
    running = true;
    return app.exec();
}

}  // namespace talvo
