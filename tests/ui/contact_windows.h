#pragma once

// What the phone-book and call-log window tests share: recorded message boxes and answers to
// the contact dialogs the windows open.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <deque>
#include <initializer_list>
#include <utility>
#include <vector>

#include "records/contact.h"
#include "tests/ui/support/ui_app.h"
#include "ui/contact_dialog.h"
#include "ui/message_box.h"

namespace talvo::test {

using Messages = std::vector<std::pair<QString, QString>>;  // text, caption

// Records every message box while it lives.
class MessageLog {
  public:
    MessageLog() {
        MessageBoxes::setRecorder([this](const QString& text, const QString& caption) {
            messages.emplace_back(text, caption);
        });
    }
    ~MessageLog() { MessageBoxes::setRecorder({}); }
    Messages messages;
};

// One answer to a contact dialog: what to type, and whether to press Save or Cancel.
struct ContactAnswer {
    Contact typed;
    bool save = true;
};

// Answers the next contact dialogs in turn and notes what each one showed when it opened.
class ContactDialogScript {
  public:
    ContactDialogScript(std::initializer_list<ContactAnswer> answers) : answers_(answers) { arm(); }
    std::vector<Contact> shown;
    bool finished() const { return answers_.empty(); }

  private:
    void arm() {
        onNextModal([this](QWidget* modal) {
            auto* dialog = qobject_cast<ContactDialog*>(modal);
            if (!dialog || answers_.empty()) return;
            shown.push_back(dialog->contact());
            ContactAnswer answer = answers_.front();
            answers_.pop_front();
            dialog->nameEdit()->setText(QString::fromStdString(answer.typed.name));
            dialog->businessEdit()->setText(QString::fromStdString(answer.typed.business));
            dialog->homeEdit()->setText(QString::fromStdString(answer.typed.home));
            dialog->mobileEdit()->setText(QString::fromStdString(answer.typed.mobile));
            if (!answers_.empty()) arm();
            dialog->findChild<QPushButton*>(answer.save ? "save" : "cancel")->click();
        });
    }
    std::deque<ContactAnswer> answers_;
};

}  // namespace talvo::test
