#pragma once

#include <QDialog>

class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace talvo {

// A small dialog that asks for one telephone number: a prompt, the number field ("c1117"),
// the confirming button ("c1", the default) and Cancel ("c2").
class NumberDialog : public QDialog {
    Q_OBJECT

  public:
    QString number() const;
    void setNumber(const QString& number);
    QLineEdit* numberEdit() const { return number_; }

  protected:
    NumberDialog(const QString& title, const QString& prompt, const QString& confirmCaption,
                 int minimumWidth, QWidget* parent);

    // A further button, placed left of the others.
    void addLeadingButton(QPushButton* button);

  private:
    QLineEdit* number_;
    QHBoxLayout* buttons_;
};

}  // namespace talvo
