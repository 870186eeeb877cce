#pragma once

#include <QDialog>

class QTreeWidget;

namespace talvo {

class PhoneEngine;

// "TopUp Sent History": the top-up log, newest first, with each status in its colour and rows
// on alternating pale backgrounds.
class TopUpHistoryWindow : public QDialog {
    Q_OBJECT

  public:
    explicit TopUpHistoryWindow(PhoneEngine& engine, QWidget* parent = nullptr);

    // Reads the top-up log again.
    void reload();
    QTreeWidget& list() const { return *list_; }

  private:
    PhoneEngine& engine_;
    QTreeWidget* list_ = nullptr;
};

}  // namespace talvo
