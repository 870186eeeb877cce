#pragma once

#include <chrono>
#include <functional>

class QWidget;

namespace talvo::test {

// Makes sure the process has its QApplication (on the offscreen platform unless the
// environment names another) and returns once it exists.
void ensureUiApp();

// Runs the event loop until `done` holds or `timeout` passes; returns `done()`.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Runs the events that are already queued.
void settle();

// Once a modal window is up (a dialog in its own event loop), runs `act` on it.
void onNextModal(std::function<void(QWidget*)> act);
// The same for the next popup (a menu open on the screen).
void onNextPopup(std::function<void(QWidget*)> act);
// Calls off every watcher above that has not met its window yet (a test's end, so that one
// test's expectation never meets the next test's windows).
void cancelWatchers();

}  // namespace talvo::test
