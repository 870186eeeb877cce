/*
 * Drags a window by filtering the handle's mouse events: a left press records the cursor's offset
 * from the window's frame corner, each move places the window at the cursor minus that offset, and
 * release ends the drag. On Wayland a successful startSystemMove hands the move to the window
 * system instead.
 */
#include "ui/window_drag.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace talvo {

WindowDrag::WindowDrag(QWidget* handle)
    : QObject(handle), handle_(handle), window_(handle->window()) {
    handle->installEventFilter(this);
}

bool WindowDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != handle_) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            // Where the window system moves windows itself (Wayland), let it.
            if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
                window_->windowHandle() && window_->windowHandle()->startSystemMove()) {
                return true;
            }
            dragging_ = true;
            // With the window at (100, 50) and a press at (130, 60), the offset is (30, 10); a
            // move to (230, 160) puts the window at (200, 150).
            grabOffset_ = mouse->globalPosition().toPoint() - window_->frameGeometry().topLeft();
            return true;
        }
        case QEvent::MouseMove:
            if (!dragging_) return false;
            window_->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() -
                          grabOffset_);
            return true;
        case QEvent::MouseButtonRelease:
            if (!dragging_) return false;
            dragging_ = false;
            return true;
        default:
            return false;
    }
}

}  // namespace talvo
