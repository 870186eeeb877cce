// The handset's windows for the operator's services: SMS compose, SMS log and top-up, and the
// phone book's part in them.
#include <QComboBox>

#include "engine/phone_engine.h"
#include "ui/call_keys.h"
#include "ui/message_box.h"
#include "ui/phone_book_window.h"
#include "ui/phone_window.h"
#include "ui/sms_compose_window.h"
#include "ui/sms_log_window.h"
#include "ui/topup_request_window.h"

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
    modeless_.setFactory(ModelessKind::TopUp,
                         [this]() -> QWidget* { return new TopUpRequestWindow(*engine_, this); });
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

namespace {

QString topUpText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void PhoneWindow::inTopUpWindow(std::function<void(TopUpRequestWindow&)> action) {
    later([this, action = std::move(action)] {
        if (auto* w = qobject_cast<TopUpRequestWindow*>(modeless_.current(ModelessKind::TopUp)))
            action(*w);
    });
}

// The top-up dialogue's calls come from its receiving thread: each goes over to the
// user-interface thread and to the request window, if it is still open.
void PhoneWindow::showTopUpMessage(std::string_view text, std::string_view caption,
                                   TopUpIcon icon) {
    later([this, value = topUpText(text), title = topUpText(caption), icon,
           ended = endsTopUpDialogue(text)] {
        auto* request = qobject_cast<TopUpRequestWindow*>(modeless_.current(ModelessKind::TopUp));
        // Without a connection (never made, lost, or cut off) there is no request to make: the
        // window goes, and the next Top Up starts afresh.
        if (request && ended) request->close();
        // Over the top-up window while it is open, not over the handset (and a call on it).
        QWidget* over = request && !ended ? static_cast<QWidget*>(request) : this;
        MessageBoxes::show(over, value, title,
                           icon == TopUpIcon::Stop ? MessageIcon::Stop : MessageIcon::Information,
                           false);
    });
}

void PhoneWindow::showTopUpWaiting(bool shown) {
    inTopUpWindow([shown](TopUpRequestWindow& w) { w.setWaiting(shown); });
}

void PhoneWindow::showTopUpCountries(const std::vector<std::string>& names) {
    inTopUpWindow([names](TopUpRequestWindow& w) { w.fillCountries(names); });
}

void PhoneWindow::showTopUpOperators(const std::vector<TopUpOperatorChoice>& operators) {
    inTopUpWindow([operators](TopUpRequestWindow& w) { w.fillOperators(operators); });
}

void PhoneWindow::showTopUpQuote(const TopUpQuote& quote) {
    inTopUpWindow([quote](TopUpRequestWindow& w) { w.showQuote(quote); });
}

void PhoneWindow::showTopUpProgress(std::string_view text) {
    inTopUpWindow([value = topUpText(text)](TopUpRequestWindow& w) { w.showProgress(value); });
}

void PhoneWindow::showTopUpPending(std::string_view text) {
    inTopUpWindow([value = topUpText(text)](TopUpRequestWindow& w) { w.showPending(value); });
}

void PhoneWindow::resetTopUpRequest() {
    inTopUpWindow([](TopUpRequestWindow& w) { w.reset(); });
}

void PhoneWindow::topUpLogChanged() {
    inTopUpWindow([](TopUpRequestWindow& w) { w.reloadHistory(); });
}

void PhoneWindow::showTopUpHistory() {
    inTopUpWindow([](TopUpRequestWindow& w) { w.showHistory(); });
}

}  // namespace talvo
