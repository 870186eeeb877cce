#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

class QMenu;
class QWidget;

namespace talvo {

// The notification-area icon: the program's icon with the tip "TALVO PHONE", the tray menu
// on the right button, the window shown again on a left double-click.
class TrayIcon : public QObject {
    Q_OBJECT

  public:
    TrayIcon(QWidget& window, QMenu& menu, QObject* parent = nullptr);

    // Adds the icon; without a notification area says so in a box and carries on.
    bool add();
    void remove();
    bool shown() const { return icon_ != nullptr; }
    // A click on the icon: a left double-click shows the window; the menu opens by itself.
    void onActivated(QSystemTrayIcon::ActivationReason reason);

  private:
    QWidget& window_;
    QMenu& menu_;
    QPointer<QSystemTrayIcon> icon_;
};

// Brings `window` back from the tray or from behind other windows.
void bringToFront(QWidget& window);

}  // namespace talvo
