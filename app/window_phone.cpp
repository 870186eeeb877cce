#include "app/window_phone.h"

#include <QApplication>
#include <iostream>

#include "app/audio_setup.h"
#include "app/diagnostics.h"
#include "app/termination_signals.h"
#include "engine/account_store.h"
#include "engine/media_controls.h"
#include "engine/phone_engine.h"
#include "engine/volume_settings.h"
#include "media/portaudio_device_catalogue.h"
#include "media/sound_resources.h"
#include "media/system_volume_sink.h"
#include "media/wav_key_tone_player.h"
#include "platform/home_dir.h"
#include "records/running_phone_lock.h"
#include "records/stale_work_files.h"
#include "ui/diagnostic_log_setting.h"
#include "ui/message_box.h"
#include "ui/phone_window.h"
#include "ui/single_instance.h"
#include "ui/skin_style.h"

namespace talvo {
namespace {

// Another phone holds the record directory. A window gets the start and comes to the front;
// a phone on a terminal (or a window that cannot be reached) keeps the account, and the user
// is told where it runs instead of seeing nothing happen; so is a lock file that cannot be
// opened.
int startRefused(const StartRefusal& refusal) {
    const std::optional<RunningPhone>& holder = refusal.holder;
    if (holder && holder->frontEnd == FrontEnd::Window && holder->pid > 0 &&
        SingleInstance::bringToFront(holder->pid)) {
        std::cerr << "talvo-phone: already running (process " << holder->pid
                  << "); brought it to the front\n";
        return 0;
    }
    const std::string& text = refusal.text;
    std::cerr << "talvo-phone: " << text << "\n";
    MessageBoxes::show(nullptr, QString::fromStdString(text), QStringLiteral("TALVO PHONE"),
                       MessageIcon::Stop);
    return 1;
}

// The diagnostic log --log names, else the one the window keeps. Only a log file named on
// the command line that cannot be written stops the start.
bool openLogFor(const PhoneOptions& options, const RecordFiles& files) {
    std::string error;
    if (!options.logFile.empty()) {
        if (openLogFromOptions(options, "window", error)) return true;
        std::cerr << "talvo-phone: " << error << "\n";
        MessageBoxes::show(nullptr, QString::fromStdString(error), QStringLiteral("TALVO PHONE"),
                           MessageIcon::Stop);
        return false;
    }
    if (!openKeptDiagnosticLog(files, error))
        std::cerr << "talvo-phone: " << error << "\n";
    else if (diagnosticLogKept(files))
        logStart("window");
    return true;
}

bool loadDeploymentFor(const PhoneOptions& options, Deployment& deployment) {
    std::string error;
    if (loadPhoneDeployment(options, deployment, error)) return true;
    std::cerr << "talvo-phone: " << error << "\n";
    MessageBoxes::show(nullptr, QString::fromStdString(error), QStringLiteral("TALVO PHONE"),
                       MessageIcon::Stop);
    return false;
}

}  // namespace

WindowPhone::WindowPhone(const PhoneOptions& options) : options_(options) {}

WindowPhone::~WindowPhone() = default;

std::optional<int> WindowPhone::start() {
    files_ = std::make_unique<RecordFiles>(homeDirectoryPrefix());
    lock_ = std::make_unique<RunningPhoneLock>(*files_);
    if (std::optional<StartRefusal> refusal = lock_->acquire(FrontEnd::Window))
        return startRefused(*refusal);
    cleanUpAfterInterruptedRun(*files_);
    if (!openLogFor(options_, *files_)) return 2;
    if (!loadDeploymentFor(options_, deployment_)) return 2;

    devices_ = std::make_unique<PortAudioDeviceCatalogue>();
    volume_ = std::make_unique<SystemVolumeSink>(
        [files = *files_] { return readDeviceChoice(files).input; });
    tones_ = std::make_unique<WavKeyTonePlayer>(findSoundsDirectory());
    window_ = std::make_unique<PhoneWindow>(deployment_, *files_,
                                            MediaControls{*devices_, *volume_, *tones_});
    PhoneWindow& window = *window_;
    if (options_.trace) window.engine().setTraceHook(traceToStderr);
    window.setTrace(options_.trace ? windowTraceToLogAndStderr : windowTraceToLog);
    engineLog_ = std::make_unique<EngineLog>(options_.trace);
    window.engine().setDiagnosticSink(engineLog_.get());
    // Until the handset is up, a second start brings forward the dialog that holds it back.
    instance_ = std::make_unique<SingleInstance>();
    instance_->listen([this] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->raise();
            modal->activateWindow();
        } else if (running_) {
            window_->raiseFromTray();
        }
        window_->trace("brought to the front by a second start");
    });
    window.trace("listening for a second start");

    if (options_.user) {
        window.useAccount(accountFromOptions(options_));
    } else if (!window.loadOrAskAccount()) {
        return 1;
    }
    window.ensureAudioDevices();
    std::string audioError;
    if (!configureEngineAudio(window.engine(), *files_, options_.audio, audioError)) {
        std::cerr << "talvo-phone: " << audioError << "\n";
        return 2;
    }
    window.initialise();
    window.show();
    running_ = true;
    return std::nullopt;
}

int runWindowPhone(const PhoneOptions& options, int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TALVO PHONE"));
    // Desktops match the window with its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.talvo.Phone"));
    QApplication::setQuitOnLastWindowClosed(false);
    applySkinLook(app);
    WindowPhone phone(options);
    // Asked to end from outside (logout, shutdown, Ctrl+C): the same way out as Exit, so a
    // call in progress is ended and the sliders are saved. During start-up it only leaves
    // the dialog that is open.
    TerminationSignals termination;
    bool terminated = false;
    QObject::connect(&termination, &TerminationSignals::received, [&phone, &terminated](int) {
        terminated = true;
        if (phone.running())
            phone.window()->exitPhone(true);
        else
            QCoreApplication::exit(1);
    });
    if (std::optional<int> ended = phone.start()) return *ended;
    if (terminated) {
        phone.window()->exitPhone(true);
        return 1;
    }
    return app.exec();
}

}  // namespace talvo
