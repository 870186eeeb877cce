#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

class QMenu;
class QWidget;

namespace talvo {

// The notification-area icon: the program's icon with the tip "TALVO PHONE", the tray menu
// on the right button. A left click shows the handset, or hides it when it is in front; a
// double-click shows it. A call missed while the handset is out of sight is told in a
// notification, and the icon keeps a mark until the call log is opened.
class TrayIcon : public QObject {
    Q_OBJECT

  public:
    TrayIcon(QWidget& window, QMenu& menu, QObject* parent = nullptr);

    // Adds the icon; without a notification area says so in a box and carries on.
    bool add();
    void remove();
    bool shown() const { return icon_ != nullptr; }
    QSystemTrayIcon* icon() const { return icon_; }
    // A click on the icon. A single click waits out the double-click time first, so that a
    // double-click shows the handset without hiding it in between.
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    // "Missed Call" from `caller` in a notification beside the icon, and the mark on it.
    void notifyMissedCall(const QString& caller);
    bool marked() const { return marked_; }
    // The missed calls have been seen: the plain icon again.
    void clearMark();

  signals:
    // The notification of a missed call was clicked.
    void missedCallNotificationClicked();

  private:
    void toggleWindow();

    QWidget& window_;
    QMenu& menu_;
    QPointer<QSystemTrayIcon> icon_;
    QTimer singleClick_;
    bool marked_ = false;
    bool notificationClicked_ = false;  // in the click that just reached the notification
};

// Brings `window` back from the tray or from behind other windows.
void bringToFront(QWidget& window);

}  // namespace talvo
