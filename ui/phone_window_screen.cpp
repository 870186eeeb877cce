// The engine's screen: every call may come from an engine thread holding the engine lock, so
// each one only queues its work for the window's thread.
#include <QLabel>
#include <QMetaObject>

#include "engine/phone_engine.h"
#include "ui/handset_layout.h"
#include "ui/incoming_call_prompt.h"
#include "ui/message_box.h"
#include "ui/phone_window.h"
#include "ui/scrolling_banner.h"
#include "ui/tray_icon.h"

namespace talvo {
namespace {

QString toText(std::string_view text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void PhoneWindow::later(std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void PhoneWindow::setText(int id, std::string_view text) {
    later([this, id, value = toText(text)] {
        if (auto* label = qobject_cast<QLabel*>(control(id))) label->setText(value);
    });
}

void PhoneWindow::showStatus(std::string_view text) {
    if (trace_) trace_("status: " + std::string(text));
    setText(handset::kStatus, text);
    // Every change of the call's state says something on the status line.
    later([this] { refreshCallControls(); });
}

void PhoneWindow::showBalance(std::string_view text) {
    if (trace_) trace_("balance: " + std::string(text));
    setText(handset::kBalance, text);
}

void PhoneWindow::showDuration(std::string_view text) {
    setText(handset::kDuration, text);
}

void PhoneWindow::showRate(std::string_view text) {
    setText(handset::kRate, text);
}

void PhoneWindow::showTalkTime(std::string_view text) {
    setText(handset::kTalkTime, text);
}

void PhoneWindow::showBanner(std::string_view text) {
    later([this, value = toText(text)] { banner_->setBannerText(value); });
}

void PhoneWindow::offerIncomingCall(std::string_view caller) {
    if (trace_) trace_("incoming: " + std::string(caller));
    later([this, value = toText(caller)] { incoming_->offer(value); });
}

void PhoneWindow::closeIncomingCall() {
    later([this] { incoming_->closeByEngine(); });
}

void PhoneWindow::showMissedCall(std::string_view caller) {
    if (trace_) trace_("missed: " + std::string(caller));
    later([this, value = toText(caller)] {
        missedCaller_ = value;
        showParty(engine_->snapshot());
        // Out of sight, the tray says it, and its icon keeps a mark until the call log is seen.
        if (!isVisible() || isMinimized()) tray_->notifyMissedCall(value);
    });
}

void PhoneWindow::showSmsOutcome(std::string_view text) {
    if (trace_) trace_("message: SMS: " + std::string(text));
    // The recipients' outcomes gather in one box, a line each, as they come.
    later([this, value = toText(text)] {
        MessageBoxes::showCollected(this, value, QStringLiteral("SMS"));
    });
}

void PhoneWindow::setLastNumber(std::string_view number) {
    later([this, value = toText(number)] { lastNumber_ = value; });
}

void PhoneWindow::showMessage(std::string_view text, std::string_view caption) {
    if (trace_) trace_("message: " + std::string(caption) + ": " + std::string(text));
    // Not modal: what the engine says arrives during calls, and the keypad must stay usable.
    later([this, value = toText(text), title = toText(caption)] {
        MessageBoxes::show(this, value, title, MessageIcon::Information, false);
    });
}

}  // namespace talvo
