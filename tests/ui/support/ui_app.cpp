/*
 * Provides the one QApplication per process and the event-loop helpers the window tests share.
 * waitUntil and settle drive queued events. onNextModal and onNextPopup poll with timers for the
 * next modal or popup widget, and keep those timers in a shared list that cancelWatchers empties
 * at a test's end.
 */
#include "tests/ui/support/ui_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "ui/skin_style.h"

namespace talvo::test {

void ensureUiApp() {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they are static and outlive this call.
    static int argc = 1;
    static char name[] = "talvo_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    applySkinLook(*app);
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout.count()) return false;
        // Each pass handles pending events for at most 20 ms, then sleeps 5 ms so the loop does
        // not spin.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

namespace {

// The watchers still waiting, so that a test's end can call them off.
std::vector<QPointer<QTimer>>& pendingWatchers() {
    static std::vector<QPointer<QTimer>> watchers;
    return watchers;
}

// Calls `act` with the first widget `find` finds, polling the event loop for it.
void onNextFound(std::function<QWidget*()> find, std::function<void(QWidget*)> act) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, find = std::move(find), act = std::move(act)] {
        QWidget* found = find();
        // A widget that exists but is not yet shown is skipped, so `act` runs only once the window
        // is on screen.
        if (!found || !found->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        act(found);
    });
    poll->start();
    auto& watchers = pendingWatchers();
    // Timers already deleted read as null through QPointer and are dropped here, so the list does
    // not grow across tests.
    std::erase_if(watchers, [](const QPointer<QTimer>& timer) { return timer.isNull(); });
    watchers.emplace_back(poll);
}

}  // namespace

void onNextModal(std::function<void(QWidget*)> act) {
    onNextFound([] { return QApplication::activeModalWidget(); }, std::move(act));
}

void onNextPopup(std::function<void(QWidget*)> act) {
    onNextFound([] { return QApplication::activePopupWidget(); }, std::move(act));
}

void cancelWatchers() {
    for (QPointer<QTimer>& timer : pendingWatchers())
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    pendingWatchers().clear();
}

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace talvo::test
