// The tray menu and the MENU popup: their items, the guards of the operator services, the
// windows kept beside the handset, and the way out.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <array>
#include <mutex>

#include "engine/phone_engine.h"
#include "tests/support/service_cache.h"
#include "tests/ui/support/ui_app.h"
#include "tests/ui/support/window_harness.h"
#include "ui/about_dialog.h"
#include "ui/handset_layout.h"
#include "ui/phone_commands.h"
#include "ui/phone_menus.h"
#include "ui/tray_icon.h"

namespace talvo {
namespace {

using test::WindowHarness;

// Guard messages are compared exactly, so any change to their wording must be made here too.
const QString kSmsGuard =
    "SMS Service is not available. Please contact with your service provider.";
const QString kTopUpGuard = "Top Up Service is not Configured, please contact with your provider.";

// Separators show as "--", so the expected lists below also check where the separators fall.
QStringList itemTexts(QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

// Matches the full action text, ampersands included, and returns nullptr when no action has that
// text.
QAction* item(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text) return action;
    return nullptr;
}

class MenusTest : public ::testing::Test {
  protected:
    WindowHarness h;
    void SetUp() override { h.initialiseOffline(); }
    QMenu& tray() { return h.window->menus().trayMenu(); }
    QMenu& key() { return h.window->menus().keyMenu(); }
    // Writes the SMS and top-up ports into the cached service record. The test that sets 5000 and
    // 6000 sees the service windows open; tests that never call this get the guard messages
    // instead.
    void setServers(std::uint32_t sms, std::uint32_t topUp) {
        test::changeCachedService(h.window->engine(), h.files,
                                  test::testDeployment(h.directory.endpoint()),
                                  [&](ServiceRecord& record) {
                                      record.smsPort = sms;
                                      record.topUpPort = topUp;
                                  });
    }
    // Gives `kind` a window of its own; returns how many have been made.
    const int& countOpens(ModelessKind kind) {
        // The counter lives in `counts_`, so the returned reference and the factory's captured one
        // stay valid for the whole test; the kind's value is the index into five slots.
        int& count = counts_[static_cast<std::size_t>(kind)];
        h.window->modelessWindows().setFactory(kind, [&count] {
            ++count;
            auto* window = new QWidget;
            window->resize(200, 150);
            return window;
        });
        return count;
    }
    // One open count per window kind value, 0 to 4, all starting at zero.
    std::array<int, 5> counts_{};
};

TEST_F(MenusTest, TrayMenuItemsInTheirOrder) {
    EXPECT_EQ(itemTexts(tray()), (QStringList{"Open TALVO PHONE", "Pin Setting", "Audio Setting",
                                              "Phone Book", "Call Log", "Send SMS", "SMS Log",
                                              "Top Up", "About TALVO PHONE", "Exit"}));
}

TEST_F(MenusTest, MenuKeyPopupItemsWithSeparators) {
    EXPECT_EQ(key().objectName(), "fpmMenuClass");
    EXPECT_EQ(itemTexts(key()), (QStringList{"&Audio Setting", "--", "Send SMS", "--", "SMS Log",
                                             "--", "Mobile TopUP", "--", "&About", "--", "&Exit"}));
}

TEST_F(MenusTest, WithoutTheirServersTheOperatorServicesSaySoAndOpenNothing) {
    // A factory is given for Sms, so if no window opens, the guard is the reason.
    h.window->modelessWindows().setFactory(ModelessKind::Sms, [] { return new QWidget; });
    h.messages.clear();
    item(tray(), "Send SMS")->trigger();
    item(tray(), "SMS Log")->trigger();
    item(tray(), "Top Up")->trigger();
    item(key(), "Send SMS")->trigger();
    item(key(), "SMS Log")->trigger();
    item(key(), "Mobile TopUP")->trigger();
    // Six triggers give six messages in order: the SMS items are at 0, 1, 3 and 4, and the top-up
    // items at 2 and 5.
    ASSERT_EQ(h.messages.size(), 6u);
    for (int i : {0, 1, 3, 4}) EXPECT_EQ(h.messages[i].first, kSmsGuard);
    for (int i : {2, 5}) EXPECT_EQ(h.messages[i].first, kTopUpGuard);
    EXPECT_EQ(h.messages[0].second, "TALVO PHONE");
    EXPECT_EQ(h.window->modelessWindows().current(ModelessKind::Sms), nullptr);
}

TEST_F(MenusTest, WithTheirServersKnownTheServicesOpenBesideTheHandset) {
    setServers(5000, 6000);
    // Room on both sides of the handset on the 800-pixel-wide test screen.
    h.window->move(250, 100);
    // Each service gets a plain 200 x 150 window, so only its placement is being tested.
    for (ModelessKind kind : {ModelessKind::Sms, ModelessKind::SmsLog, ModelessKind::TopUp})
        countOpens(kind);
    h.messages.clear();
    item(tray(), "Send SMS")->trigger();
    item(key(), "SMS Log")->trigger();
    item(key(), "Mobile TopUP")->trigger();
    EXPECT_TRUE(h.messages.empty());
    QWidget* sms = h.window->modelessWindows().current(ModelessKind::Sms);
    QWidget* log = h.window->modelessWindows().current(ModelessKind::SmsLog);
    ASSERT_TRUE(sms && log);
    EXPECT_TRUE(h.window->modelessWindows().current(ModelessKind::TopUp));
    QRect main = h.window->frameGeometry();
    // The compose window touches the handset's left edge, the SMS log touches its right edge, and
    // both sit 10 pixels below its top.
    EXPECT_EQ(sms->frameGeometry().right() + 1, main.left());
    EXPECT_EQ(sms->frameGeometry().top(), main.top() + 10);
    EXPECT_EQ(log->frameGeometry().left(), main.right() + 1);
    EXPECT_EQ(log->frameGeometry().top(), main.top() + 10);
}

TEST_F(MenusTest, AServiceWindowWithNoRoomOnItsSideOpensOnTheOtherNeverOffTheScreen) {
    setServers(5000, 6000);
    QRect screen = h.window->screen()->availableGeometry();
    // The handset at the screen's left edge: no room on the left for the compose window.
    h.window->move(screen.left(), screen.top() + 20);
    countOpens(ModelessKind::Sms);
    item(tray(), "Send SMS")->trigger();
    QWidget* sms = h.window->modelessWindows().current(ModelessKind::Sms);
    ASSERT_TRUE(sms);
    QRect main = h.window->frameGeometry();
    // With no room on the left, the compose window opens on the right at the same 10-pixel drop
    // and lies wholly on the screen.
    EXPECT_EQ(sms->frameGeometry().left(), main.right() + 1);
    EXPECT_EQ(sms->frameGeometry().top(), main.top() + 10);
    EXPECT_TRUE(screen.contains(sms->frameGeometry())) << "the whole window is on the screen";
}

TEST_F(MenusTest, PhoneBookAndCallLogOpenOneWindowEach) {
    // The count is read through the reference after both opening paths have been used.
    const int& opened = countOpens(ModelessKind::PhoneBook);
    QTest::mouseClick(h.window->control(handset::kPhoneBook), Qt::LeftButton);
    QWidget* first = h.window->modelessWindows().current(ModelessKind::PhoneBook);
    ASSERT_TRUE(first);
    // Lowering the window checks that the tray item brings back the existing window instead of
    // making a new one.
    first->lower();
    item(tray(), "Phone Book")->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(h.window->modelessWindows().current(ModelessKind::PhoneBook), first);
    EXPECT_TRUE(first->isVisible());

    // A kind without its window in this build opens nothing, and says that it is coming.
    h.window->modelessWindows().setFactory(ModelessKind::CallLog, {});
    // The key and the tray item each give one "coming" message, and no window is made.
    h.messages.clear();
    QTest::mouseClick(h.window->control(handset::kCallLog), Qt::LeftButton);
    item(tray(), "Call Log")->trigger();
    EXPECT_EQ(h.window->modelessWindows().current(ModelessKind::CallLog), nullptr);
    ASSERT_EQ(h.messages.size(), 2u);
    for (const auto& [text, caption] : h.messages) {
        EXPECT_EQ(text, "The call log is coming in a later version of TALVO PHONE.");
        EXPECT_EQ(caption, "TALVO PHONE");
    }
}

TEST_F(MenusTest, WithoutANotificationAreaStartUpSaysSoAndGoesOn) {
    // The offscreen platform has no notification area.
    ASSERT_FALSE(h.window->trayIcon().shown());
    // The warning about the tray icon is the first message shown at start-up.
    ASSERT_FALSE(h.messages.empty());
    EXPECT_EQ(h.messages.front().first, "Unable to Set Tary Icon");
}

TEST_F(MenusTest, AboutShowsTheVersions) {
    // The version texts must each be a whole label, not part of a longer one.
    test::onNextModal([](QWidget* modal) {
        EXPECT_TRUE(qobject_cast<AboutDialog*>(modal));
        EXPECT_EQ(modal->windowTitle(), "About TALVO PHONE");
        QStringList texts;
        for (QLabel* label : modal->findChildren<QLabel*>()) texts << label->text();
        EXPECT_TRUE(texts.contains("TALVO PHONE "));
        EXPECT_TRUE(texts.contains("Signalling Version: 2.12"));
        EXPECT_TRUE(texts.contains("Dialer Version: 1.0.1.0(2)"));
        static_cast<QDialog*>(modal)->accept();
    });
    item(key(), "&About")->trigger();
}

TEST_F(MenusTest, TheHandsetsOwnMenuCarriesTheCallItemsAndAbout) {
    h.window->show();
    QStringList texts;
    bool aboutShown = false;
    test::onNextModal([&](QWidget* modal) {
        aboutShown = qobject_cast<AboutDialog*>(modal) != nullptr;
        static_cast<QDialog*>(modal)->accept();
    });
    // The menu is a popup in an event loop of its own: read it, then choose About.
    QTimer::singleShot(50, [&] {
        // The context event below opens the menu in its own nested loop, so this timer fires while
        // the menu is open: it reads the items, then chooses About with Return.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        texts = itemTexts(*menu);
        menu->setActiveAction(item(*menu, "&About TALVO PHONE"));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // sendEvent delivers the event at once and returns only after the menu has closed, so `texts`
    // is filled by the time it is checked.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(100, 100),
                            h.window->mapToGlobal(QPoint(100, 100)));
    QApplication::sendEvent(h.window.get(), &event);
    EXPECT_EQ(texts, (QStringList{"Hold", "Transfer...", "Conference...", "--", "Do Not Disturb",
                                  "--", "&About TALVO PHONE"}));
    // About opens after the menu closes, so the test waits for it rather than expecting it at
    // once.
    EXPECT_TRUE(test::waitUntil([&] { return aboutShown; }));
}

TEST_F(MenusTest, ASingleClickOnTheTrayIconShowsOrHidesTheHandsetADoubleClickShowsIt) {
    h.window->show();
    h.window->hide();
    TrayIcon& tray = h.window->trayIcon();
    auto shown = [&] { return h.window->isVisible(); };
    tray.onActivated(QSystemTrayIcon::Trigger);
    // A single click does not act at once, since it might still become a double click; the window
    // shows only after a wait.
    EXPECT_FALSE(shown()) << "not before a double click could have followed";
    EXPECT_TRUE(test::waitUntil(shown));
    tray.onActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(test::waitUntil([&] { return !shown(); }));
    // A double click (its first click is a single one too) shows it, for good.
    tray.onActivated(QSystemTrayIcon::Trigger);
    // A double click shows the window at once, and it is still shown after twice the double-click
    // interval, so the delayed single-click action does not hide it again.
    tray.onActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(shown());
    // With a predicate that is never true, this simply waits for the full time given.
    test::waitUntil([] { return false; },
                    std::chrono::milliseconds(2 * QApplication::doubleClickInterval()));
    EXPECT_TRUE(shown());
}

TEST_F(MenusTest, OpenBringsTheHandsetBack) {
    h.window->show();
    h.window->hide();
    item(tray(), "Open TALVO PHONE")->trigger();
    EXPECT_TRUE(h.window->isVisible());
}

// Both menus' Exit items set exit code 1; the tray's item is tried on a second harness, since the
// first has already exited.
TEST_F(MenusTest, ExitFromEitherMenuEndsWithCodeOne) {
    item(key(), "&Exit")->trigger();
    EXPECT_EQ(h.exitCode, 1);

    WindowHarness other;
    other.initialiseOffline();
    item(other.window->menus().trayMenu(), "Exit")->trigger();
    EXPECT_EQ(other.exitCode, 1);
}

TEST_F(MenusTest, PowerExitsAndMinimizeMinimises) {
    h.window->show();
    QTest::mouseClick(h.window->control(handset::kMinimize), Qt::LeftButton);
    EXPECT_TRUE(h.window->isMinimized());
    // The exit code is still -1 after minimising, so Minimize did not end the program; Power then
    // sets 1.
    EXPECT_EQ(h.exitCode, -1);
    QTest::mouseClick(h.window->control(handset::kPower), Qt::LeftButton);
    EXPECT_EQ(h.exitCode, 1);
}

}  // namespace
}  // namespace talvo
