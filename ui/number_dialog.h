#pragma once

#include <string>

#include "ui/skin_dialog.h"

class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace talvo {

// A small dialog that asks for one telephone number: a prompt, the number field ("c1117"),
// the confirming button ("c1", the default) and Cancel ("c2").
class NumberDialog : public SkinDialog {
    Q_OBJECT

  public:
    // The number as typed.
    QString number() const;
    // The number as the switch dials it (see toDialString); empty when it cannot be dialled.
    std::string dialString() const;
    void setNumber(const QString& number);
    QLineEdit* numberEdit() const { return number_; }

  protected:
    NumberDialog(const QString& title, const QString& prompt, const QString& confirmCaption,
                 int minimumWidth, QWidget* parent);

    // A further button, placed left of the others.
    void addLeadingButton(QPushButton* button);
    // Whether the typed number can be dialled; if not, says why and keeps the dialog open.
    bool numberDialable();

  private:
    QLineEdit* number_;
    QHBoxLayout* buttons_;
};

}  // namespace talvo
