#pragma once

#include <QMenu>
#include <QObject>

namespace talvo {

// The tray icon's menu and the MENU key's popup. Both report the chosen command; the popup's
// "&Exit" differs from the tray's "Exit" only in leaving the tray icon to the exit path.
class PhoneMenus : public QObject {
    Q_OBJECT

  public:
    explicit PhoneMenus(QWidget* owner);

    QMenu& trayMenu() { return *tray_; }
    QMenu& keyMenu() { return *key_; }

  signals:
    void commandChosen(int command, bool fromTray);

  private:
    QMenu* tray_;
    QMenu* key_;
};

}  // namespace talvo
