// What a screen reader finds: every control of the handset (idle and in a call) and of each of
// its windows and dialogs has a name, read through Qt's accessibility interface as the
// platform's accessibility bridge reads it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <memory>

#include "engine/phone_engine.h"
#include "tests/support/sip_texts.h"
#include "tests/ui/support/ui_app.h"
#include "tests/ui/support/window_harness.h"
#include "ui/about_dialog.h"
#include "ui/account_dialog.h"
#include "ui/audio_dialog.h"
#include "ui/conference_dialog.h"
#include "ui/contact_dialog.h"
#include "ui/handset_layout.h"
#include "ui/in_call_keys.h"
#include "ui/incoming_call_dialog.h"
#include "ui/phone_commands.h"
#include "ui/skinned_button.h"
#include "ui/sms_compose_window.h"
#include "ui/sms_log_window.h"
#include "ui/topup_confirm_window.h"
#include "ui/topup_history_window.h"
#include "ui/topup_progress_window.h"
#include "ui/topup_request_window.h"
#include "ui/transfer_dialog.h"

namespace talvo {
namespace {

using test::WindowHarness;

// A control is what a person operates or reads: what takes the focus, a button, a slider, a
// progress bar. The scroll bars of lists are the lists' own parts.
bool isControl(const QWidget* widget) {
    if (qobject_cast<const QScrollBar*>(widget)) return false;
    return widget->focusPolicy() != Qt::NoFocus || qobject_cast<const QAbstractButton*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget) ||
           qobject_cast<const QProgressBar*>(widget);
}

// The visible controls of `window` (and `extra` widgets, such as display texts) that the
// accessibility interface gives no name, each as its class and object name.
std::vector<std::string> unnamed(QWidget* window, std::vector<QWidget*> extra = {}) {
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    std::vector<std::string> missing;
    auto check = [&](QWidget* widget) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            missing.push_back(std::string(widget->metaObject()->className()) + " '" +
                              widget->objectName().toStdString() + "'");
    };
    for (QWidget* widget : widgets)
        if (widget->isVisibleTo(window) && isControl(widget)) check(widget);
    for (QWidget* widget : extra) check(widget);
    return missing;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name + "; ";
    return text;
}

// The handset's display texts and dial box besides its keys.
std::vector<QWidget*> displayOf(PhoneWindow& window) {
    std::vector<QWidget*> shown;
    for (int id : {handset::kStatus, handset::kBalance, handset::kDuration})
        shown.push_back(window.control(id));
    shown.push_back(&window.dialBox());
    return shown;
}

TEST(AccessibleNamesTest, EveryControlOfTheHandsetIdleAndInACallHasAName) {
    WindowHarness h;
    ASSERT_TRUE(h.startRegistered());
    PhoneWindow& window = *h.window;
    window.show();
    EXPECT_EQ(joined(unnamed(&window, displayOf(window))), "");

    window.dialBox().setEditText("1002");
    QTest::mouseClick(window.control(handset::kCall), Qt::LeftButton);
    auto invite = h.sipSwitch.receiveStarting("INVITE ");
    ASSERT_TRUE(invite);
    h.sipSwitch.send(invite->from,
                     test::withBody(test::answerTo(*invite, "200 OK"), test::kPeerSdp));
    ASSERT_TRUE(h.waitForText(handset::kStatus, "Connected"));
    ASSERT_TRUE(window.inCallKeys().muteKey()->isVisible());
    std::vector<QWidget*> inCall = displayOf(window);
    inCall.push_back(window.control(handset::kParty));
    EXPECT_EQ(joined(unnamed(&window, inCall)), "");
    // The keys say what they are and what they do.
    QAccessibleInterface* mute =
        QAccessible::queryAccessibleInterface(window.inCallKeys().muteKey());
    ASSERT_NE(mute, nullptr);
    EXPECT_EQ(mute->text(QAccessible::Name), "Mute");
    EXPECT_FALSE(mute->text(QAccessible::Description).isEmpty());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.control(handset::kParty))
                  ->text(QAccessible::Name),
              "1002");
    QTest::mouseClick(window.control(handset::kCallEnd), Qt::LeftButton);
}

TEST(AccessibleNamesTest, EveryControlOfTheHandsetsWindowsHasAName) {
    WindowHarness h;
    h.initialiseOffline();
    for (int command : {command::kPhoneBook, command::kCallLog}) {
        SCOPED_TRACE(command);
        h.window->runCommand(command);
        QWidget* opened = nullptr;
        for (ModelessKind kind : {ModelessKind::PhoneBook, ModelessKind::CallLog})
            if (QWidget* window = h.window->modelessWindows().current(kind))
                if (window->isVisible()) opened = window;
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(joined(unnamed(opened)), "") << opened->windowTitle().toStdString();
        opened->close();
        test::settle();
    }

    // The SMS and top-up windows (their services are not needed to show them), each as it
    // first shows.
    PhoneEngine& engine = h.window->engine();
    std::vector<std::unique_ptr<QWidget>> windows;
    windows.push_back(
        std::make_unique<SmsComposeWindow>(engine, SmsComposeWindow::Links{[] {}, [] {}}));
    windows.push_back(std::make_unique<SmsLogWindow>(engine, SmsLogWindow::Links{}));
    windows.push_back(std::make_unique<TopUpRequestWindow>(engine));
    windows.push_back(std::make_unique<TopUpConfirmWindow>([] {}));
    windows.push_back(std::make_unique<TopUpProgressWindow>([] {}));
    windows.push_back(std::make_unique<TopUpHistoryWindow>(engine));
    for (auto& window : windows) {
        window->show();
        test::settle();
        EXPECT_EQ(joined(unnamed(window.get())), "") << window->windowTitle().toStdString();
        window->hide();
    }
}

// The walk finds what it is for: a key drawn as a picture with no name.
TEST(AccessibleNamesTest, AKeyWithoutANameIsFound) {
    test::ensureUiApp();
    QWidget window;
    new QPushButton(QStringLiteral("OK"), &window);
    auto* drawn = new QPushButton(&window);
    drawn->setObjectName(QStringLiteral("drawn"));
    window.show();
    EXPECT_EQ(unnamed(&window), (std::vector<std::string>{"QPushButton 'drawn'"}));
    drawn->setAccessibleName(QStringLiteral("Call"));
    EXPECT_TRUE(unnamed(&window).empty());
}

TEST(AccessibleNamesTest, EveryControlOfEachDialogHasAName) {
    WindowHarness h;
    test::FakeMedia::Devices devices;
    devices.capture = {"Built-in Microphone"};
    devices.playback = {"Speakers"};
    std::vector<std::unique_ptr<QWidget>> dialogs;
    dialogs.push_back(std::make_unique<AccountDialog>(AccountBlock{}, true));
    dialogs.push_back(std::make_unique<AudioDialog>(devices, AudioDeviceChoice{}));
    dialogs.push_back(std::make_unique<AboutDialog>(h.files));
    dialogs.push_back(std::make_unique<ContactDialog>(Contact{"Anna", "021-1", "", "0171"}));
    dialogs.push_back(std::make_unique<TransferDialog>());
    dialogs.push_back(std::make_unique<ConferenceDialog>([] {}));
    dialogs.push_back(std::make_unique<IncomingCallDialog>("Incoming Call From  1002"));
    for (auto& dialog : dialogs) {
        dialog->show();
        test::settle();
        EXPECT_EQ(joined(unnamed(dialog.get())), "") << dialog->windowTitle().toStdString();
        dialog->hide();
    }
}

}  // namespace
}  // namespace talvo
