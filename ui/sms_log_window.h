#pragma once

#include <QString>
#include <functional>

#include "ui/skin_dialog.h"

class QPushButton;
class QTreeWidget;

namespace talvo {

class PhoneEngine;

// "SMS Log": every answered SMS, newest first, with its status in colour. "Call" dials the
// selected destination; "Forward" (or a double-click) hands the selected text to the compose
// window.
class SmsLogWindow : public SkinDialog {
    Q_OBJECT

  public:
    struct Links {
        std::function<void(const QString& number)> call;
        std::function<void(const QString& text)> forward;
    };

    SmsLogWindow(PhoneEngine& engine, Links links, QWidget* parent = nullptr);

    // Reads the SMS log again.
    void reload();
    QTreeWidget& list() const { return *list_; }
    QPushButton& callButton() const { return *call_; }
    QPushButton& forwardButton() const { return *forward_; }

  private:
    void callSelected();
    void forwardSelected();

    PhoneEngine& engine_;
    Links links_;
    QTreeWidget* list_ = nullptr;
    QPushButton* call_ = nullptr;
    QPushButton* forward_ = nullptr;
};

}  // namespace talvo
