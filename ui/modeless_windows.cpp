/*
 * Keeps one factory and one guarded pointer per ModelessKind, indexed by the enum's value. open()
 * builds a window only when none of that kind is alive. It marks a new window for deletion on
 * close, so its slot clears itself, then shows, restores and raises it.
 */
#include "ui/modeless_windows.h"

namespace talvo {
namespace {

std::size_t slot(ModelessKind kind) {
    return static_cast<std::size_t>(kind);
}

}  // namespace

void ModelessWindows::setFactory(ModelessKind kind, Factory factory) {
    factories_[slot(kind)] = std::move(factory);
}

QWidget* ModelessWindows::open(ModelessKind kind, bool* created) {
    if (created) *created = false;
    QPointer<QWidget>& window = open_[slot(kind)];
    if (!window) {
        const Factory& factory = factories_[slot(kind)];
        if (!factory) return nullptr;
        window = factory();
        if (!window) return nullptr;
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (created) *created = true;
    }
    window->show();
    window->showNormal();
    window->raise();
    window->activateWindow();
    return window;
}

QWidget* ModelessWindows::current(ModelessKind kind) const {
    return open_[slot(kind)];
}

}  // namespace talvo
