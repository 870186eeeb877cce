/*
 * Runs the tray icon for the handset window: add creates the QSystemTrayIcon with the plain or
 * marked image and routes activations to onActivated, and remove deletes it. A single click arms a
 * one-shot timer for the double-click interval, so toggleWindow runs only if no double-click
 * arrives first; a double-click stops the timer and brings the window forward. The missed-call
 * mark lives in marked_ even while no icon exists, so a later add picks the marked image.
 */
#include "ui/tray_icon.h"

#include <QApplication>
#include <QWidget>

#include "ui/message_box.h"
#include "ui/skin_images.h"

namespace talvo {

void bringToFront(QWidget& window) {
    window.show();
    // show alone leaves a minimized window minimized; showNormal restores it.
    if (window.isMinimized()) window.showNormal();
    window.raise();
    window.activateWindow();
}

TrayIcon::TrayIcon(QWidget& window, QMenu& menu, QObject* parent)
    : QObject(parent), window_(window), menu_(menu) {
    singleClick_.setSingleShot(true);
    connect(&singleClick_, &QTimer::timeout, this, &TrayIcon::toggleWindow);
}

bool TrayIcon::add() {
    // Adding again keeps the existing icon and reports success.
    if (icon_) return true;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        MessageBoxes::show(&window_, QStringLiteral("Unable to Set Tary Icon"),
                           QStringLiteral("TALVO PHONE"), MessageIcon::Information, false);
        return false;
    }
    icon_ =
        new QSystemTrayIcon(marked_ ? SkinImages::appIconMarked() : SkinImages::appIcon(), this);
    icon_->setToolTip(QStringLiteral("TALVO PHONE"));
    icon_->setContextMenu(&menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
    connect(icon_, &QSystemTrayIcon::messageClicked, this, [this] {
        if (!marked_) return;
        // A click on the icon while the notification shows is the notification's click as
        // well: the handset comes up once, not up and a moment later away again.
        singleClick_.stop();
        notificationClicked_ = true;
        // Cleared on the next event-loop pass, so only a Trigger arriving in the same pass as the
        // notification click is ignored.
        QTimer::singleShot(0, this, [this] { notificationClicked_ = false; });
        emit missedCallNotificationClicked();
    });
    icon_->show();
    return true;
}

void TrayIcon::remove() {
    singleClick_.stop();
    if (!icon_) return;
    icon_->hide();
    // icon_ is a QPointer and becomes null after the delete, so shown() turns false and add can
    // create a new icon.
    delete icon_;
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) {
        singleClick_.stop();
        bringToFront(window_);
    } else if (reason == QSystemTrayIcon::Trigger && !notificationClicked_) {
        singleClick_.start(QApplication::doubleClickInterval());
    }
}

void TrayIcon::toggleWindow() {
    // Visible and not minimized counts as in front; any other state brings the window up.
    if (window_.isVisible() && !window_.isMinimized())
        window_.hide();
    else
        bringToFront(window_);
}

void TrayIcon::notifyMissedCall(const QString& caller) {
    marked_ = true;
    if (!icon_) return;
    icon_->setIcon(SkinImages::appIconMarked());
    icon_->setToolTip(QStringLiteral("TALVO PHONE: missed call from %1").arg(caller));
    icon_->showMessage(QStringLiteral("Missed Call"), QStringLiteral("From %1").arg(caller),
                       SkinImages::appIcon(), 15000);
}

void TrayIcon::clearMark() {
    if (!marked_) return;
    marked_ = false;
    if (!icon_) return;
    icon_->setIcon(SkinImages::appIcon());
    icon_->setToolTip(QStringLiteral("TALVO PHONE"));
}

}  // namespace talvo
