#pragma once

#include "ui/number_dialog.h"

namespace talvo {

// "Call Transfer": the number a received call is handed to. Confirming an empty number says
// so and keeps the dialog open.
class TransferDialog : public NumberDialog {
    Q_OBJECT

  public:
    explicit TransferDialog(QWidget* parent = nullptr);

  public slots:
    void accept() override;
};

}  // namespace talvo
