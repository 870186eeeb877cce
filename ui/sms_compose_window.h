#pragma once

#include <QStringList>
#include <functional>
#include <map>

#include "services/sms_messages.h"
#include "ui/skin_dialog.h"

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace talvo {

class PhoneEngine;

// "Send SMS": up to three recipients and one text; "Send SMS" starts one sender slot per
// recipient. Numbers can come from the phone book and texts from the SMS log ("Forward").
class SmsComposeWindow : public SkinDialog {
    Q_OBJECT

  public:
    struct Links {
        std::function<void()> openSmsLog;
        std::function<void()> openPhoneBookForSms;  // empty: the key is disabled
    };

    SmsComposeWindow(PhoneEngine& engine, Links links, QWidget* parent = nullptr);

    // A forwarded text: it replaces the text, and the number field and recipients are emptied.
    void takeForwardedText(const QString& text);
    // Numbers handed over (from the phone book), added as far as the list has room.
    void addRecipients(const QStringList& numbers);

    QStringList recipients() const;
    QString text() const;
    QLineEdit& numberField() const { return *number_; }
    QListWidget& recipientList() const { return *list_; }
    QPlainTextEdit& textField() const { return *text_; }
    QPushButton& button(int id) const;

    static constexpr int kMaxRecipients = static_cast<int>(kSmsRecipientsMax);
    // The buttons, by their control numbers.
    static constexpr int kAdd = 1070;
    static constexpr int kEditNumber = 1072;
    static constexpr int kRemoveNumber = 1071;
    static constexpr int kFromPhoneBook = 1077;
    static constexpr int kReset = 1063;
    static constexpr int kSend = 1064;
    static constexpr int kSentItems = 1087;
    static constexpr int kClose = 1088;

  private:
    void add();
    void selectionChanged();
    void editNumber();
    void removeNumber();
    void reset();
    void send();
    void keepTextInLimit();
    void enableRecipientKeys(bool on);

    PhoneEngine& engine_;
    Links links_;
    QLineEdit* number_ = nullptr;
    QListWidget* list_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    std::map<int, QPushButton*> buttons_;
    bool changingList_ = false;  // the list changes by program, not by the user
};

}  // namespace talvo
