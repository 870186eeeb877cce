// The handset's windows for the operator's services: SMS compose and SMS log, and the
// phone book's part in them.
#include <QComboBox>

#include "engine/phone_engine.h"
#include "ui/call_keys.h"
#include "ui/phone_book_window.h"
#include "ui/phone_window.h"
#include "ui/sms_compose_window.h"
#include "ui/sms_log_window.h"

namespace talvo {

void PhoneWindow::setUpServiceWindows() {
    modeless_.setFactory(ModelessKind::Sms, [this]() -> QWidget* {
        SmsComposeWindow::Links links;
        links.openSmsLog = [this] { openModeless(ModelessKind::SmsLog); };
        links.openPhoneBookForSms = [this] { openPhoneBookForSms(); };
        return new SmsComposeWindow(*engine_, links, this);
    });
    modeless_.setFactory(ModelessKind::SmsLog, [this]() -> QWidget* {
        SmsLogWindow::Links links;
        links.call = [this](const QString& number) {
            dialBox_->setEditText(number);
            callKeys_->call();
        };
        links.forward = [this](const QString& text) { forwardSms(text); };
        return new SmsLogWindow(*engine_, links, this);
    });
}

void PhoneWindow::forwardSms(const QString& text) {
    if (auto* compose = qobject_cast<SmsComposeWindow*>(modeless_.current(ModelessKind::Sms))) {
        compose->takeForwardedText(text);
        compose->raise();
        compose->activateWindow();
        return;
    }
    openModeless(ModelessKind::Sms);
    if (auto* compose = qobject_cast<SmsComposeWindow*>(modeless_.current(ModelessKind::Sms)))
        compose->takeForwardedText(text);
}

SmsComposeWindow* PhoneWindow::composeSmsTo(const QStringList& numbers) {
    if (!serviceAvailable(false)) return nullptr;
    openModeless(ModelessKind::Sms);
    auto* compose = qobject_cast<SmsComposeWindow*>(modeless_.current(ModelessKind::Sms));
    if (compose) compose->addRecipients(numbers);
    return compose;
}

void PhoneWindow::openPhoneBookForSms() {
    // The phone book opens beside the handset, or leaves call mode if it is open already.
    bool picking = pickingContact_;
    pickingContact_ = true;
    openModeless(ModelessKind::PhoneBook);
    pickingContact_ = picking;
    if (auto* book = qobject_cast<PhoneBookWindow*>(modeless_.current(ModelessKind::PhoneBook)))
        book->setMode(PhoneBookMode::PickForSms);
}

void PhoneWindow::smsLogChanged() {
    later([this] {
        if (auto* log = qobject_cast<SmsLogWindow*>(modeless_.current(ModelessKind::SmsLog))) {
            log->reload();
            log->raise();
        }
    });
}

}  // namespace talvo
