#include "ui/tray_icon.h"

#include <QWidget>

#include "ui/message_box.h"
#include "ui/skin_images.h"

namespace talvo {

void bringToFront(QWidget& window) {
    window.show();
    if (window.isMinimized()) window.showNormal();
    window.raise();
    window.activateWindow();
}

TrayIcon::TrayIcon(QWidget& window, QMenu& menu, QObject* parent)
    : QObject(parent), window_(window), menu_(menu) {}

bool TrayIcon::add() {
    if (icon_) return true;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        MessageBoxes::show(&window_, QStringLiteral("Unable to Set Tary Icon"),
                           QStringLiteral("TALVO PHONE"), MessageIcon::Information, false);
        return false;
    }
    icon_ = new QSystemTrayIcon(SkinImages::appIcon(), this);
    icon_->setToolTip(QStringLiteral("TALVO PHONE"));
    icon_->setContextMenu(&menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
    icon_->show();
    return true;
}

void TrayIcon::remove() {
    if (!icon_) return;
    icon_->hide();
    delete icon_;
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) bringToFront(window_);
}

}  // namespace talvo
