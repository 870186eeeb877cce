#pragma once

#include "ui/skin_dialog.h"

class QLabel;

namespace talvo {

// The offer of a received call: Accept (or Enter) ends it accepted; Reject, the corner button
// and Escape end it rejected.
class IncomingCallDialog : public SkinDialog {
    Q_OBJECT

  public:
    explicit IncomingCallDialog(const QString& caption, QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    QString caption() const;

  private:
    QLabel* caption_;
};

}  // namespace talvo
