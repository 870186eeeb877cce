// What the handset's keys and menus open: the account and audio dialogs, the guarded operator
// services, the windows beside the handset, the call dialogs, and the way out.
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <algorithm>
#include <mutex>

#include "engine/account_store.h"
#include "engine/phone_engine.h"
#include "ui/about_dialog.h"
#include "ui/account_dialog.h"
#include "ui/audio_dialog.h"
#include "ui/call_keys.h"
#include "ui/conference_dialog.h"
#include "ui/dnd_switch.h"
#include "ui/handset_layout.h"
#include "ui/in_call_keys.h"
#include "ui/message_box.h"
#include "ui/phone_commands.h"
#include "ui/phone_window.h"
#include "ui/skinned_button.h"
#include "ui/transfer_dialog.h"
#include "ui/tray_icon.h"
#include "ui/volume_sliders.h"

namespace talvo {
namespace {

const QString kProgram = QStringLiteral("TALVO PHONE");

// What a key of a window this version does not have yet says, instead of nothing.
QString comingText(ModelessKind kind) {
    // In the order of ModelessKind.
    static const char* const kWhat[] = {"The phone book", "The call log", "Sending SMS",
                                        "The SMS log", "Mobile top-up"};
    return QStringLiteral("%1 is coming in a later version of TALVO PHONE.")
        .arg(QLatin1String(kWhat[static_cast<int>(kind)]));
}

}  // namespace

bool PhoneWindow::loadOrAskAccount() {
    AccountBlock account;
    bool found = loadAccount(files_, account);
    engine_->setAccount(account);
    if (!found) return askAccount(nullptr);
    saveAccount_ = true;
    return true;
}

void PhoneWindow::useAccount(const AccountBlock& account) {
    saveAccount_ = true;
    saveAccount(files_, account, true);
    engine_->setAccount(account);
}

void PhoneWindow::editAccount() {
    if (askAccount(this)) engine_->sendRegistration();
}

bool PhoneWindow::askAccount(QWidget* parent) {
    AccountBlock current = engine_->account();
    AccountDialog dialog(current, saveAccount_, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    saveAccount_ = dialog.saveAccount();
    saveAccount(files_, dialog.account(), saveAccount_);
    engine_->setAccount(dialog.account());
    return true;
}

void PhoneWindow::ensureAudioDevices() {
    devices_ = readDeviceChoice(files_);
    if (devices_.input.empty() || devices_.output.empty()) editAudioDevices();
}

void PhoneWindow::editAudioDevices() {
    AudioDialog dialog(media_.devices, devices_, isVisible() ? this : nullptr);
    if (dialog.exec() != QDialog::Accepted) return;
    devices_ = dialog.choice();
    saveDeviceChoice(files_, devices_);
}

void PhoneWindow::runCommand(int command, bool fromTray) {
    switch (command) {
        case command::kOpen:
            raiseFromTray();
            break;
        case command::kPinSetting:
            editAccount();
            break;
        case command::kAudioSetting:
            editAudioDevices();
            break;
        case command::kPhoneBook:
            openModeless(ModelessKind::PhoneBook);
            break;
        case command::kCallLog:
            openModeless(ModelessKind::CallLog);
            break;
        case command::kSendSms:
        case command::kSmsLog:
        case command::kTopUp:
            openGuarded(command);
            break;
        case command::kAbout:
            AboutDialog(files_, this).exec();
            break;
        case command::kExit:
            exitPhone(fromTray);
            break;
        default:
            break;
    }
}

bool PhoneWindow::serviceAvailable(bool topUp) {
    if (topUp ? engine_->topUpServerNamed() : engine_->smsServerNamed()) return true;
    MessageBoxes::show(
        this,
        topUp
            ? QStringLiteral("Top Up Service is not Configured, please contact with your provider.")
            : QStringLiteral("SMS Service is not available. Please contact with your "
                             "service provider."),
        kProgram);
    return false;
}

void PhoneWindow::openGuarded(int command) {
    bool topUp = command == command::kTopUp;
    if (!serviceAvailable(topUp)) return;
    if (topUp)
        openModeless(ModelessKind::TopUp);
    else
        openModeless(command == command::kSendSms ? ModelessKind::Sms : ModelessKind::SmsLog);
}

void PhoneWindow::openModeless(ModelessKind kind) {
    // The call log shows the missed calls: the tray's mark has done its work.
    if (kind == ModelessKind::CallLog) tray_->clearMark();
    bool created = false;
    QWidget* window = modeless_.open(kind, &created);
    if (!window) {
        MessageBoxes::show(this, comingText(kind), kProgram, MessageIcon::Information, false);
        return;
    }
    if (created) placeBeside(kind, *window);
}

void PhoneWindow::placeBeside(ModelessKind kind, QWidget& window) {
    // The SMS compose window (and a phone book picking for it or for a conference) opens on
    // the handset's left; every other window on its right. Where the screen has no room on
    // that side, the other side; where neither has room, as near as the screen allows: never
    // over the handset when it can be helped, never off the screen.
    QRect main = frameGeometry();
    QSize size = window.frameGeometry().size();
    bool left = kind == ModelessKind::Sms || (kind == ModelessKind::PhoneBook && pickingContact_);
    QPoint at(left ? main.left() - size.width() : main.right() + 1, main.top() + 10);
    QScreen* shown = QGuiApplication::screenAt(main.center());
    if (!shown) shown = QGuiApplication::primaryScreen();
    if (!shown) {
        window.move(at);
        return;
    }
    QRect screen = shown->availableGeometry();
    if (at.x() < screen.left() || at.x() + size.width() - 1 > screen.right())
        at.setX(left ? main.right() + 1 : main.left() - size.width());
    at.setX(std::clamp(at.x(), screen.left(),
                       std::max(screen.left(), screen.right() - size.width() + 1)));
    at.setY(std::clamp(at.y(), screen.top(),
                       std::max(screen.top(), screen.bottom() - size.height() + 1)));
    window.move(at);
}

void PhoneWindow::callNumber(const QString& number) {
    dialBox_->setEditText(number);
    if (engine_->snapshot().callState == CallState::Idle) callKeys_->call();
}

void PhoneWindow::raiseFromTray() {
    bringToFront(*this);
}

void PhoneWindow::toggleHold() {
    engine_->toggleHold();
}

void PhoneWindow::setDoNotDisturb(bool on) {
    doNotDisturb_ = on;
    engine_->setDoNotDisturb(on);
    if (dnd_->isChecked() != on) dnd_->setChecked(on);
}

void PhoneWindow::toggleMute() {
    engine_->setMuted(!engine_->snapshot().muted);
    refreshCallControls();
}

void PhoneWindow::refreshCallControls() {
    EngineSnapshot now = engine_->snapshot();
    bool inCall = inSetup(now.callState) || now.callState == CallState::Connected;
    inCallKeys_->update(inCall, now.callState == CallState::Connected, now.held, now.conference,
                        now.muted);
    // An answered call puts its caller in the dial box: the number there is the one on the
    // line, to call back later.
    for (const CallView& call : now.calls) {
        if (!call.incoming || call.state != CallState::Connected || call.id == answeredCallId_)
            continue;
        answeredCallId_ = call.id;
        dialBox_->setEditText(QString::fromLocal8Bit(call.number));
    }
    showParty(now);
}

void PhoneWindow::showParty(const EngineSnapshot& now) {
    auto* party = qobject_cast<QLabel*>(control(handset::kParty));
    QString text;
    bool live = std::any_of(now.calls.begin(), now.calls.end(),
                            [](const CallView& call) { return call.state != CallState::Idle; });
    if (live) {
        missedCaller_.clear();
        QStringList names;
        for (const CallView& call : now.calls) {
            if (call.state == CallState::Idle) continue;
            QString name = QString::fromLocal8Bit(call.shownName);
            QString number = QString::fromLocal8Bit(call.number);
            names << (name == number ? number : QStringLiteral("%1 (%2)").arg(name, number));
        }
        text = names.join(QStringLiteral(" + "));
    } else if (!missedCaller_.isEmpty()) {
        text = QStringLiteral("Missed: %1").arg(missedCaller_);
    }
    party->setToolTip(text);
    party->setAccessibleName(text);
    party->setText(party->fontMetrics().elidedText(text, Qt::ElideRight, party->width()));
    party->setVisible(!text.isEmpty());
}

void PhoneWindow::openTransfer() {
    TransferDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    std::string number = dialog.dialString();
    dialBox_->setEditText(QString::fromLocal8Bit(number));
    engine_->transfer(number);
}

void PhoneWindow::conferenceKey() {
    EngineSnapshot now = engine_->snapshot();
    if (!now.conference) {
        openConference();
        return;
    }
    // While a conference is up the key lets one party go: the one picked from its menu.
    QMenu menu(this);
    for (const CallView& call : now.calls) {
        QAction* drop =
            menu.addAction(QStringLiteral("Drop %1").arg(QString::fromStdString(call.shownName)));
        drop->setData(call.id);
    }
    QWidget* key = inCallKeys_->conferenceKey();
    partyMenu_ = &menu;
    QAction* chosen = menu.exec(key->mapToGlobal(QPoint(0, key->height())));
    partyMenu_ = nullptr;
    if (chosen) engine_->hangUp(chosen->data().toUInt());
}

void PhoneWindow::openConference() {
    ConferenceDialog dialog(
        [this] {
            pickingContact_ = true;
            openModeless(ModelessKind::PhoneBook);
        },
        this);
    if (dialog.exec() != QDialog::Accepted) return;
    engine_->conference(dialog.dialString());
}

void PhoneWindow::contextMenuEvent(QContextMenuEvent* event) {
    // Hold, transfer and conference of the call in progress (also on the in-call keys) and Do
    // Not Disturb (also on the display). The window has no frame and so no system menu: its
    // About entry is here.
    EngineSnapshot now = engine_->snapshot();
    bool held = now.held;
    bool inCall = !now.calls.empty();
    QMenu menu(this);
    QAction* hold = menu.addAction(held ? QStringLiteral("UnHold") : QStringLiteral("Hold"));
    QAction* transfer = menu.addAction(QStringLiteral("Transfer..."));
    QAction* conference = menu.addAction(QStringLiteral("Conference..."));
    menu.addSeparator();
    QAction* dnd = menu.addAction(QStringLiteral("Do Not Disturb"));
    dnd->setCheckable(true);
    dnd->setChecked(doNotDisturb_);
    menu.addSeparator();
    QAction* about = menu.addAction(QStringLiteral("&About TALVO PHONE"));
    hold->setEnabled(inCall);
    transfer->setEnabled(inCall);
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == about) runCommand(command::kAbout, false);
    if (chosen == hold) toggleHold();
    if (chosen == transfer) openTransfer();
    if (chosen == conference) openConference();
    if (chosen == dnd) setDoNotDisturb(dnd->isChecked());
}

void PhoneWindow::closeEvent(QCloseEvent* event) {
    // The handset closes only through POWER or Exit.
    event->ignore();
}

void PhoneWindow::exitPhone(bool removeTrayIconFirst) {
    if (exiting_) return;
    finishRunning(removeTrayIconFirst);
    processEnd_(1);
}

void PhoneWindow::finishRunning(bool removeTrayIconFirst) {
    exiting_ = true;
    trace("exit");
    if (removeTrayIconFirst) tray_->remove();
    engine_->shutdown();
    volumes_->save();
    tray_->remove();
}

void PhoneWindow::trace(std::string_view text) const {
    if (trace_) trace_(text);
}

}  // namespace talvo
