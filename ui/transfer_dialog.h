#pragma once

#include <QDialog>

class QLineEdit;

namespace talvo {

// "Call Transfer": the number a received call is handed to. Confirming an empty number says
// so and keeps the dialog open.
class TransferDialog : public QDialog {
    Q_OBJECT

  public:
    explicit TransferDialog(QWidget* parent = nullptr);

    QString number() const;
    QLineEdit* numberEdit() const { return number_; }

  public slots:
    void accept() override;

  private:
    QLineEdit* number_;
};

}  // namespace talvo
