#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;

namespace talvo {

// "Add Number to Conference": the number of a further call leg. "Add from PhoneBook/Contact"
// asks the phone window for its phone book, where a contact can be picked.
class ConferenceDialog : public QDialog {
    Q_OBJECT

  public:
    ConferenceDialog(std::function<void()> pickFromPhoneBook, QWidget* parent = nullptr);

    QString number() const;
    void setNumber(const QString& number);
    QLineEdit* numberEdit() const { return number_; }

  private:
    QLineEdit* number_;
};

}  // namespace talvo
