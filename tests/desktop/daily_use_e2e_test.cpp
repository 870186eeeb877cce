// The handset as a person uses it day to day, on the X display against the substitute
// operator: a number typed as people write it reaches the echo line, MUTE silences what goes
// out and the echo with it, an incoming call is answered with Enter and shows who is on the
// line, a call missed while the handset is in the tray comes back as a notification and a
// mark on the tray icon, and on a laptop screen the phone book and the call log open beside
// the handset instead of over it. Clicks and keys go through the X server (XTest) and what is
// checked of the screen is read from the root window.
#include <QDateTime>
#include <QPointer>

#include "tests/desktop/window_phone_fixture.h"
#include "tests/support/muted_echo.h"
#include "ui/incoming_call_prompt.h"
#include "ui/tray_icon.h"

namespace talvo {
namespace {

// Uneven syllables, so that no second of it looks like another (see test::findMute).
test::Voice unevenVoice() {
    test::Voice voice;
    voice.unevenness = 0.6;
    return voice;
}

// How many pixels of `image` are clearly red: the tray icon's mark.
int redPixels(const QImage& image) {
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    return red;
}

// The notification the tray icon shows beside itself on a notification area of the X kind:
// a window of Qt's own, found among the visible top-level windows by its class.
QWidget* trayNotification() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && QLatin1String(w->metaObject()->className()) == "QBalloonTip")
            return w;
    return nullptr;
}

QStringList labelTexts(QWidget* widget) {
    QStringList texts;
    for (QLabel* label : widget->findChildren<QLabel*>()) texts << label->text();
    return texts;
}

TEST_F(WindowPhoneE2eTest, ANumberTypedAsWrittenCallsTheEchoLineAndMuteSilencesIt) {
    std::vector<std::int16_t> voice = test::speechLikeSignal(16.0, unevenVoice());
    std::string error;
    ASSERT_TRUE(writeWavFile(path("voice.wav"), voice, error)) << error;
    RecordFiles files(home + "/");
    AudioOptions audio;
    audio.captureFile = path("voice.wav");
    audio.playbackFile = path("heard.wav");
    audio.legacyCapture = true;
    ASSERT_NO_FATAL_FAILURE(startLoggedIn(files, audio));
    PhoneWindow& window = *phone->window();

    // Typed on the keyboard as people write it, then CALL with the pointer.
    click(&window.dialBox());
    desktop.type(QStringLiteral("(60) 0"));
    ASSERT_TRUE(test::waitUntil([&] { return window.dialBox().currentText() == "(60) 0"; }, 3s));
    click(window.control(handset::kCall));
    ASSERT_TRUE(waitForText(handset::kStatus, "Connected"))
        << window.controlText(handset::kStatus).toStdString();
    EXPECT_EQ(window.dialBox().currentText(), "600") << "the box shows what was dialled";
    EXPECT_TRUE(waitForText(handset::kParty, "600")) << "who is on the line";

    // MUTE by the pointer for four seconds of the call, then back.
    InCallKeys& inCall = window.inCallKeys();
    ASSERT_TRUE(waitForText(handset::kDuration, "0:02 ", 10s));
    click(inCall.muteKey());
    EXPECT_TRUE(window.engine().snapshot().muted);
    EXPECT_TRUE(test::waitUntil([&] { return inCall.muteKey()->text() == "Unmute"; }));
    EXPECT_TRUE(inCall.muteKey()->isChecked());
    test::waitUntil([] { return false; }, 300ms);
    EXPECT_TRUE(screenShowsHandsetAt(window, inCall.muteKey()->geometry().center()));
    test::XDesktop::saveShot(window, "phone-window-muted.png");
    ASSERT_TRUE(waitForText(handset::kDuration, "0:06 ", 10s));
    click(inCall.muteKey());
    EXPECT_FALSE(window.engine().snapshot().muted);
    EXPECT_EQ(inCall.muteKey()->text(), "Mute");
    ASSERT_TRUE(waitForText(handset::kDuration, "0:10 ", 10s));
    click(window.control(handset::kCallEnd));
    ASSERT_TRUE(waitForText(handset::kStatus, "Call Disconnected"));
    EXPECT_EQ(fileText(homeFile(kDialedNumberFile)), "600\r\n");
    click(window.control(handset::kPower));
    phone.reset();

    // What the speaker played: the echo, silent where the speech was muted, and the speech
    // again afterwards on the same timeline.
    std::vector<std::int16_t> heard;
    ASSERT_TRUE(readWavFile(path("heard.wav"), heard, error)) << error;
    test::MutedEcho found = test::findMute(test::throughCodec(voice), heard);
    EXPECT_TRUE(found.heardSilentHeard(3)) << found.seconds;
}

TEST_F(WindowPhoneE2eTest, AnIncomingCallIsAnsweredWithEnterAndShowsTheCaller) {
    RecordFiles files(home + "/");
    ASSERT_EQ(PhoneBookStore(files).addContact({"Anders Lind", "", "", "1002"}).outcome,
              SaveOutcome::Saved);
    auto other = otherPhone("1002");
    ASSERT_NO_FATAL_FAILURE(startLoggedIn(files));
    PhoneWindow& window = *phone->window();

    other->command("dial 1001");
    ASSERT_TRUE(test::waitUntil([&] { return window.incomingCall().dialog() != nullptr; }));
    QWidget* prompt = window.incomingCall().dialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(prompt));
    EXPECT_TRUE(labelTexts(prompt).contains("Incoming Call From  Anders Lind"));
    EXPECT_TRUE(waitForText(handset::kParty, "Anders Lind (1002)"));
    test::waitUntil([] { return false; }, 300ms);
    test::XDesktop::saveShot(*prompt, "incoming-call-dialog.png", 8);

    // Enter on the keyboard answers.
    desktop.key("Return");
    ASSERT_TRUE(waitForText(handset::kStatus, "Connected"))
        << window.controlText(handset::kStatus).toStdString();
    EXPECT_TRUE(other->waitFor("status: Connected")) << other->output();
    EXPECT_EQ(window.incomingCall().dialog(), nullptr);
    EXPECT_EQ(window.controlText(handset::kParty), "Anders Lind (1002)");
    EXPECT_EQ(window.dialBox().currentText(), "1002") << "the caller's number, to call back";
    EXPECT_TRUE(screenShowsHandsetAt(window, window.control(handset::kParty)->geometry().center()));

    other->command("hangup");
    EXPECT_TRUE(waitForText(handset::kStatus, "Call Disconnected"));
    EXPECT_FALSE(window.control(handset::kParty)->isVisible());
    other->command("quit");
    EXPECT_EQ(other->process().waitForExit(10s), 0);
    click(window.control(handset::kPower));
}

TEST_F(WindowPhoneE2eTest, ACallMissedWhileTheHandsetIsInTheTrayIsNotified) {
    if (!trayShown) GTEST_SKIP() << "the display has no notification area";
    // The notification area here is of the X kind (an embedded icon): Qt draws the
    // notification itself, beside the icon.
    ASSERT_TRUE(QSystemTrayIcon::supportsMessages());
    RecordFiles files(home + "/");
    auto other = otherPhone("1002");
    ASSERT_NO_FATAL_FAILURE(startLoggedIn(files));
    PhoneWindow& window = *phone->window();
    QSystemTrayIcon* icon = window.trayIcon().icon();
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return icon->geometry().isValid(); }));
    const QRect tray = icon->geometry();
    const qreal ratio = window.devicePixelRatioF();
    EXPECT_EQ(redPixels(test::XDesktop::screenArea(tray, ratio)), 0);

    // A left click on the icon puts the handset away.
    desktop.clickOnScreen(tray.center(), ratio);
    ASSERT_TRUE(test::waitUntil([&] { return !window.isVisible(); }, 3s));

    // The caller gives up before the call is answered.
    other->command("dial 1001");
    ASSERT_TRUE(test::waitUntil([&] { return window.incomingCall().dialog() != nullptr; }));
    other->command("hangup");
    ASSERT_TRUE(waitForText(handset::kStatus, "Missed Call"));
    ASSERT_TRUE(test::waitUntil([&] { return trayNotification() != nullptr; }, 5s))
        << "no notification beside the tray icon";
    QWidget* note = trayNotification();
    QStringList texts = labelTexts(note);
    EXPECT_TRUE(texts.contains("Missed Call")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("From 1002")) << texts.join('|').toStdString();
    test::waitUntil([] { return false; }, 400ms);
    // On the screen: the notification, and the red mark on the icon.
    EXPECT_FALSE(
        test::sameColour(test::XDesktop::screenColourAt(*note, note->rect().center()), kDesktop));
    EXPECT_GT(redPixels(test::XDesktop::screenArea(tray, ratio)), 4);
    EXPECT_TRUE(window.trayIcon().marked());
    test::XDesktop::saveShot(*note, "tray-missed-call.png", 8);

    // A click on the icon while the notification shows is the notification's click too: it
    // brings the handset back (for good, not up and away again), which says who was missed,
    // with the call log; the call log clears the mark.
    desktop.clickOnScreen(tray.center(), ratio);
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }, 3s));
    EXPECT_EQ(window.controlText(handset::kParty), "Missed: 1002");
    test::waitUntil([] { return false; }, 2 * QApplication::doubleClickInterval() * 1ms);
    ASSERT_TRUE(window.isVisible());
    EXPECT_NE(window.modelessWindows().current(ModelessKind::CallLog), nullptr);
    click(window.control(handset::kCallLog));
    EXPECT_FALSE(window.trayIcon().marked());
    test::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(redPixels(test::XDesktop::screenArea(tray, ratio)), 0);
    if (auto* log =
            qobject_cast<CallLogWindow*>(window.modelessWindows().current(ModelessKind::CallLog))) {
        log->tabs()->setCurrentIndex(2);
        ASSERT_EQ(log->list()->rowCount(), 1);
        EXPECT_EQ(log->list()->item(0, 2)->text(), "1002");
        log->close();
    }
    other->command("quit");
    EXPECT_EQ(other->process().waitForExit(10s), 0);
    click(window.control(handset::kPower));
}

// A laptop screen (1366 x 768): both windows open beside the handset, wholly on the screen,
// and the handset stays in sight. The test command runs this on such a screen.
TEST_F(WindowPhoneE2eTest, OnALaptopScreenThePhoneBookAndCallLogOpenBesideTheHandset) {
    QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (QGuiApplication::primaryScreen()->size() != QSize(1366, 768))
        GTEST_SKIP() << "for a 1366 x 768 screen";
    RecordFiles files(home + "/");
    ASSERT_EQ(PhoneBookStore(files).addContact({"Anders Lind", "", "", "+46701234567"}).outcome,
              SaveOutcome::Saved);
    ASSERT_NO_FATAL_FAILURE(startLoggedIn(files));
    PhoneWindow& window = *phone->window();
    EXPECT_EQ(window.handsetScale(), 1.0);

    for (int key : {handset::kPhoneBook, handset::kCallLog}) {
        SCOPED_TRACE(key);
        click(window.control(key));
        QWidget* opened = window.modelessWindows().current(
            key == handset::kPhoneBook ? ModelessKind::PhoneBook : ModelessKind::CallLog);
        ASSERT_NE(opened, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(opened));
        test::waitUntil([] { return false; }, 400ms);
        QRect beside = opened->frameGeometry();
        EXPECT_FALSE(beside.intersects(window.frameGeometry()))
            << "over the handset at " << beside.x() << "," << beside.y();
        EXPECT_TRUE(available.contains(beside)) << "off the screen";
        // Its keys at their full size: the window is not squeezed to make room.
        for (QPushButton* button : opened->findChildren<QPushButton*>()) {
            if (!button->isVisible()) continue;
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
        // The screen shows both: the handset's display and keys, and the window's own surface.
        EXPECT_TRUE(
            screenShowsHandsetAt(window, window.control(handset::kStatus)->geometry().center()));
        EXPECT_TRUE(screenShowsHandsetAt(window, keypadKey(window, '5')->geometry().center()));
        EXPECT_FALSE(test::sameColour(
            test::XDesktop::screenColourAt(*opened, opened->rect().center()), kDesktop));
        // Close deletes the window: watch it through a guard that knows.
        QPointer<QWidget> closing(opened);
        click(buttonCaptioned(opened, "Close"));
        ASSERT_TRUE(test::waitUntil([&] { return closing.isNull() || !closing->isVisible(); }));
    }
    click(window.control(handset::kPower));
}

}  // namespace
}  // namespace talvo
