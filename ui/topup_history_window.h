#pragma once

#include "ui/skin_dialog.h"

class QTreeWidget;

namespace talvo {

class PhoneEngine;

// "TopUp Sent History": the top-up log, newest first, with each status in its colour and rows
// on alternating dark backgrounds.
class TopUpHistoryWindow : public SkinDialog {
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
