// The handset window at rest, registered with the local substitute operator, whose banner
// scrolls: its wake-ups a second, CPU time and resident memory over 30 s with the window on the
// screen, then over 30 s minimised to the tray. Goals: with the banner scrolling at most
// 30 wake-ups a second and 0.1 % of a core; minimised at most 5 wake-ups a second; at most
// 40 MB resident. The process is the window phone itself (this bench runs the program's
// window in process, as the desktop test does), on an X display with a notification area:
//
//   tests/desktop/run-under-x.sh build/bench/window_idle_bench [--seconds N] [--threads]
//
// Figures are printed, never asserted.
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/window_phone.h"
#include "bench/bench_options.h"
#include "bench/process_load.h"
#include "engine/phone_engine.h"
#include "engine/volume_settings.h"
#include "tests/support/operator_fixture.h"
#include "ui/phone_window.h"

namespace {

using namespace talvo;

// Runs `then` once `ready` holds (looked at every 100 ms), or after `patience` regardless.
void whenReady(std::function<bool()> ready, std::function<void()> then, int patienceMs) {
    auto* timer = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        *waited += 100;
        if (!ready() && *waited < patienceMs) return;
        timer->stop();
        timer->deleteLater();
        then();
    });
    timer->start(100);
}

}  // namespace

int main(int argc, char** argv) {
    bench::LoadBenchOptions options = bench::loadBenchOptions(argc, argv, 30);
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "window-idle: needs an X display (run it under run-under-x.sh)\n");
        return 1;
    }
    test::OperatorFixture op;
    op.traceDatagrams(false);
    if (!op.start({"--banner", "Welcome to TALVO PHONE  *  dial 600 to test"})) {
        std::fprintf(stderr, "window-idle: the operator did not start\n");
        return 1;
    }
    const std::string home = op.directory() + "/home";
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("TALVO_DEPLOYMENT", op.deploymentPath().c_str(), 1);
    // Devices chosen already, so that no dialog waits at the start.
    saveDeviceChoice(RecordFiles(home + "/"), {"default", "default"});

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    PhoneOptions phoneOptions;
    phoneOptions.user = "1001";
    phoneOptions.password = "1234";
    WindowPhone phone(phoneOptions);
    if (std::optional<int> ended = phone.start()) {
        std::fprintf(stderr, "window-idle: the window did not start (%d)\n", *ended);
        return 1;
    }
    PhoneWindow& window = *phone.window();
    const pid_t pid = ::getpid();
    const int measureMs = options.seconds * 1000;
    bench::ProcessReading before;
    int status = 0;

    auto finish = [&] {
        window.exitPhone(true);
        QCoreApplication::quit();
    };
    auto measureMinimised = [&] {
        window.showMinimized();
        QTimer::singleShot(3000, [&] {
            before = bench::readProcess(pid);
            const double load = bench::machineLoad();
            QTimer::singleShot(measureMs, [&, load] {
                bench::LoadFigures figures = bench::loadBetween(before, bench::readProcess(pid));
                std::printf("Minimised to the tray, %d s, machine load %.2f then %.2f:\n",
                            options.seconds, load, bench::machineLoad());
                bench::printLoad("window phone", figures, options.threads);
                std::printf("  goals: at most 5 wake-ups/s, at most 40 MB resident\n");
                finish();
            });
        });
    };
    whenReady([&] { return window.engine().snapshot().registered; },
              [&] {
                  if (!window.engine().snapshot().registered) {
                      std::fprintf(stderr, "window-idle: the phone did not register\n");
                      status = 1;
                      finish();
                      return;
                  }
                  // What registration set going has settled; the banner has come.
                  QTimer::singleShot(3000, [&] {
                      before = bench::readProcess(pid);
                      const double load = bench::machineLoad();
                      QTimer::singleShot(measureMs, [&, load] {
                          bench::LoadFigures figures =
                              bench::loadBetween(before, bench::readProcess(pid));
                          std::printf(
                              "On the screen, the banner scrolling, %d s, machine load %.2f "
                              "then %.2f:\n",
                              options.seconds, load, bench::machineLoad());
                          bench::printLoad("window phone", figures, options.threads);
                          std::printf(
                              "  goals: at most 30 wake-ups/s, at most 0.1 %% of a core, at "
                              "most 40 MB resident\n");
                          measureMinimised();
                      });
                  });
              },
              20000);
    app.exec();
    return status;
}
