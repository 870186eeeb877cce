// The handset program on an X display against the substitute operator, driven as a subscriber
// drives it: the first start asks for the login and the sound devices, the phone registers,
// the number of the echo line is keyed in and called with the CALL key, the call is held and
// taken back, CALL END hangs up and POWER ends the program. Every click is a real pointer
// event through the X server and every look at the handset is a picture of the screen, so
// the window's shape, its place and its stacking are what is tested, as a person meets them.
// Runs under a virtual X server with a notification area (the test command starts both).
// With TALVO_SCREENSHOT_DIR set, the pictures are saved there for the documentation:
//
//   tests/desktop/run-under-x.sh env QT_SCALE_FACTOR=2 TALVO_SCREENSHOT_DIR=docs
//       build/tests/talvo_desktop_tests
#include "tests/desktop/window_phone_fixture.h"

namespace talvo {
namespace {

TEST_F(WindowPhoneE2eTest, FirstStartLogsInRegistersAndCallsTheEchoLineByItsKeys) {
    PhoneOptions options;
    options.deploymentFile = op.deploymentPath();
    options.audio.captureFile = path("speech.wav");
    options.audio.playbackFile = path("speaker.wav");
    options.audio.legacyCapture = true;
    phone = std::make_unique<WindowPhone>(options);

    // No saved account: "Account Setting" comes first; the login is typed and Login pressed.
    // No saved sound devices: "Audio Setting" follows and is taken with OK.
    std::vector<QString> dialogs;
    test::onNextModal([&](QWidget* modal) {
        dialogs.push_back(modal->windowTitle());
        auto* account = qobject_cast<AccountDialog*>(modal);
        ASSERT_NE(account, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(account));
        QTest::keyClicks(account->userNameEdit(), "1001");
        QTest::keyClicks(account->passwordEdit(), "1234");
        if (!account->saveAccountBox()->isChecked()) click(account->saveAccountBox());
        EXPECT_TRUE(account->saveAccountBox()->isChecked());
        test::waitUntil([] { return false; }, 200ms);
        test::XDesktop::saveShot(*account, "account-dialog.png");
        click(buttonCaptioned(account, "Login"));
        // Asked for once the login dialog has gone (a real click lets events run, so the
        // login dialog would still count as the modal one before).
        test::onNextModal([&](QWidget* next) {
            dialogs.push_back(next->windowTitle());
            ASSERT_NE(qobject_cast<AudioDialog*>(next), nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(next));
            click(buttonCaptioned(next, "OK"));
        });
    });
    std::optional<int> ended = phone->start();
    ASSERT_FALSE(ended) << "the program ended at start-up with " << *ended;
    EXPECT_EQ(dialogs, (std::vector<QString>{"Account Setting", "Audio Setting"}));
    PhoneWindow& window = *phone->window();
    std::optional<int> exitCode;
    window.setProcessEnd([&](int code) { exitCode = code; });
    window.move(40, 40);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(QGuiApplication::platformName(), "xcb");

    ASSERT_TRUE(waitForText(handset::kStatus, "Registered"))
        << window.controlText(handset::kStatus).toStdString();
    EXPECT_TRUE(waitForText(handset::kBalance, "12.50 USD"));
    EXPECT_TRUE(test::waitUntil([&] { return window.banner().text() == kBanner; }));
    if (std::getenv("TALVO_SCREENSHOT_DIR")) test::waitUntil([] { return false; }, 6s);

    // The screen shows the handset where its skin is, and the desktop where it is not: the
    // keys and the display are there, the cut-off corners are not.
    QWidget* six = keypadKey(window, '6');
    QPoint sixMiddle = six->geometry().center();
    EXPECT_TRUE(screenShowsHandsetAt(window, sixMiddle));
    EXPECT_TRUE(
        screenShowsHandsetAt(window, window.control(handset::kStatus)->geometry().center()));
    EXPECT_FALSE(test::sameColour(test::XDesktop::screenColourAt(window, sixMiddle), kDesktop));
    EXPECT_TRUE(test::sameColour(test::XDesktop::screenColourAt(window, QPoint(1, 1)), kDesktop));
    EXPECT_TRUE(test::sameColour(
        test::XDesktop::screenColourAt(window, QPoint(window.width() - 2, window.height() - 2)),
        kDesktop));
    test::XDesktop::saveShot(window, "phone-window.png");

    // The pointer's clicks land on the keys.
    for (char digit : std::string("600")) click(keypadKey(window, digit));
    EXPECT_EQ(window.dialBox().currentText(), "600");
    click(window.control(handset::kCall));
    ASSERT_TRUE(waitForText(handset::kStatus, "Connected"));
    // During the call the shortcut row holds the call's own keys.
    InCallKeys& inCall = window.inCallKeys();
    EXPECT_TRUE(test::waitUntil([&] { return inCall.shown(); }));
    EXPECT_FALSE(window.control(handset::kPin)->isVisible());
    // Long enough for the capture file's speech to go round the echo line.
    ASSERT_TRUE(waitForText(handset::kDuration, "0:07 ", 15s));
    test::XDesktop::saveShot(window, "phone-window-call.png");

    // HOLD: the display says so, and keeps saying so once the switch has answered.
    click(inCall.holdKey());
    ASSERT_TRUE(waitForText(handset::kStatus, "Hold"));
    test::waitUntil([] { return false; }, 1500ms);
    EXPECT_EQ(window.controlText(handset::kStatus), "Hold");
    EXPECT_EQ(inCall.holdKey()->text(), "UnHold");
    test::waitUntil([] { return false; }, 300ms);
    test::XDesktop::saveShot(window, "phone-window-hold.png");
    click(inCall.holdKey());
    EXPECT_TRUE(waitForText(handset::kStatus, "Connected"));
    EXPECT_EQ(inCall.holdKey()->text(), "Hold");

    // TRANSFER opens its dialog over the handset; Cancel leaves the call as it was.
    QString transferTitle;
    test::onNextModal([&](QWidget* modal) {
        transferTitle = modal->windowTitle();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(modal));
        test::waitUntil([] { return false; }, 200ms);
        test::XDesktop::saveShot(*modal, "transfer-dialog.png", 8);
        click(buttonCaptioned(modal, "Cancel"));
    });
    click(inCall.transferKey());
    EXPECT_FALSE(transferTitle.isEmpty());
    EXPECT_EQ(window.controlText(handset::kStatus), "Connected");

    click(window.control(handset::kCallEnd));
    EXPECT_TRUE(waitForText(handset::kStatus, "Call Disconnected"));
    EXPECT_TRUE(
        test::waitUntil([&] { return window.engine().snapshot().callState == CallState::Idle; }));
    EXPECT_TRUE(test::waitUntil([&] { return window.control(handset::kPin)->isVisible(); }));
    EXPECT_FALSE(inCall.shown());

    // A message box in the phone's look: the phone book's Edit Entry with no contact chosen.
    MessageBoxes::setRecorder({});
    click(window.control(handset::kPhoneBook));
    auto* book = openWindow<PhoneBookWindow>(ModelessKind::PhoneBook);
    ASSERT_NE(book, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(book));
    ASSERT_TRUE(test::waitUntil([&] { return book->loaded(); }));
    QString boxText;
    test::onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        boxText = box->text();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        test::waitUntil([] { return false; }, 200ms);
        test::XDesktop::saveShot(*box, "message-box.png", 8);
        box->close();
    });
    click(book->button(QStringLiteral("edit")));
    EXPECT_TRUE(test::waitUntil([&] { return !boxText.isEmpty(); }));
    EXPECT_EQ(boxText, "Please Select one Contact.");
    book->close();
    recordMessages();

    click(window.control(handset::kPower));
    EXPECT_EQ(exitCode, 1);
    // Only a display without a notification area refuses the tray icon.
    if (trayShown)
        EXPECT_EQ(messages, std::vector<std::string>{});
    else
        EXPECT_EQ(messages, (std::vector<std::string>{"TALVO PHONE: Unable to Set Tary Icon"}));

    // What the run leaves: the saved login, the number in the recent list and the dialed
    // log, both volume files, and the echo of the speech in what the speaker played.
    EXPECT_EQ(fileText(homeFile(kDialedNumberFile)), "600\r\n");
    CallLogEntry dialed =
        decodeCallLogRecord(fileText(homeFile(callLogFileName(CallLogKind::Dialed)))
                                .substr(0, kCallLogRecordSize)
                                .data());
    EXPECT_EQ(dialed.number, "600");
    EXPECT_FALSE(dialed.duration.empty());
    EXPECT_TRUE(std::filesystem::exists(homeFile(kMicVolumeFile)));
    EXPECT_TRUE(std::filesystem::exists(homeFile(kSpeakerVolumeFile)));
    EXPECT_EQ(std::filesystem::file_size(homeFile(kAccountFile)), 150u);
    phone.reset();
    EXPECT_GT(echoArrival(), 0.6);

    // The next start asks nothing: the saved login registers at once.
    options.audio = {};
    options.audio.nullAudio = true;
    phone = std::make_unique<WindowPhone>(options);
    test::onNextModal([&](QWidget* modal) {
        ADD_FAILURE() << "unexpected dialog " << modal->windowTitle().toStdString();
        modal->close();
    });
    ASSERT_FALSE(phone->start());
    phone->window()->setProcessEnd([&](int code) { exitCode = code; });
    EXPECT_TRUE(waitForText(handset::kStatus, "Registered"));
    EXPECT_EQ(phone->window()->dialBox().itemText(0), "600");
    click(phone->window()->control(handset::kPower));
}

// The PHONE BOOK and CALL LOG keys, clicked with the pointer, open their windows beside the
// handset: the contacts imported from a folder of vCards show sorted by name, and a call from
// one of them shows under its name.
TEST_F(WindowPhoneE2eTest, PhoneBookAndCallLogKeysShowTheImportedContacts) {
    QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (available.height() < 616) GTEST_SKIP() << "the screen is too short for both windows";
    RecordFiles files(home + "/");
    std::string cards = path("cards");
    std::filesystem::create_directories(cards);
    std::FILE* f = std::fopen((cards + "/contacts.vcf").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mira Okafor\r\nTEL;TYPE=cell:+2348031234567\r\n"
        "TEL;TYPE=work:+23412345678\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anders Lind\r\nTEL;TYPE=home:+4687654321\r\n"
        "TEL;TYPE=cell:+46701234567\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Chen Wei\r\nTEL;TYPE=cell:+8613812345678\r\n"
        "END:VCARD\r\n",
        f);
    std::fclose(f);
    std::vector<ContactRow> imported;
    PhoneBookStore(files).syncFromContacts(cards, imported);
    ASSERT_EQ(imported.size(), 3u);
    CallLogStore calls(files, [&files](std::string_view n) { return lookupContactName(files, n); });
    calls.logConnected("+46701234567");
    calls.logCallEnd(static_cast<int>(CallState::Connected), false, "+46701234567");
    calls.logCallEnd(static_cast<int>(CallState::Incoming), true, "+8613812345678");  // missed

    ASSERT_NO_FATAL_FAILURE(startLoggedIn(files));
    PhoneWindow& window = *phone->window();

    click(window.control(handset::kPhoneBook));
    auto* book = openWindow<PhoneBookWindow>(ModelessKind::PhoneBook);
    ASSERT_NE(book, nullptr);
    // Beside the handset where the screen has room, over it where not.
    auto besideHandset = [&](QWidget& beside) {
        beside.move(std::min(window.frameGeometry().right() + 12,
                             available.right() - beside.frameGeometry().width()),
                    40);
    };
    besideHandset(*book);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(book));
    ASSERT_TRUE(test::waitUntil([&] { return book->loaded(); }));
    QTableWidget* list = book->list();
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->item(0, 0)->text(), "Anders Lind");
    EXPECT_EQ(list->item(1, 0)->text(), "Chen Wei");
    EXPECT_EQ(list->item(2, 0)->text(), "Mira Okafor");
    EXPECT_EQ(list->item(2, 1)->text(), "+23412345678");
    EXPECT_EQ(book->percentLabel()->text(), "100 %");
    test::waitUntil([] { return false; }, 300ms);
    // The window is on the screen: its list, not the desktop, is where it was placed.
    EXPECT_FALSE(
        test::sameColour(test::XDesktop::screenColourAt(*list, list->rect().center()), kDesktop));
    test::XDesktop::saveShot(*book, "phone-book-window.png", 8);
    click(book->button(QStringLiteral("close")));
    EXPECT_TRUE(test::waitUntil(
        [&] { return window.modelessWindows().current(ModelessKind::PhoneBook) == nullptr; }));

    click(window.control(handset::kCallLog));
    auto* log = openWindow<CallLogWindow>(ModelessKind::CallLog);
    ASSERT_NE(log, nullptr);
    besideHandset(*log);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(log));
    ASSERT_EQ(log->list()->rowCount(), 1);
    EXPECT_EQ(log->list()->item(0, 2)->text(), "Anders Lind");
    log->tabs()->setCurrentIndex(2);
    ASSERT_EQ(log->list()->rowCount(), 1);
    EXPECT_EQ(log->list()->item(0, 2)->text(), "Chen Wei");
    log->tabs()->setCurrentIndex(0);
    test::waitUntil([] { return false; }, 300ms);
    test::XDesktop::saveShot(*log, "call-log-window.png", 8);
    click(log->button(QStringLiteral("close")));
    EXPECT_TRUE(test::waitUntil(
        [&] { return window.modelessWindows().current(ModelessKind::CallLog) == nullptr; }));
    click(window.control(handset::kPower));
}

TEST_F(WindowPhoneE2eTest, SmsToTwoContactsOfThePhoneBookIsSentAndLogged) {
    QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (available.height() < 616) GTEST_SKIP() << "the screen is too short for the windows";
    RecordFiles files(home + "/");
    PhoneBookStore contacts(files);
    for (const Contact& c : {Contact{"Anders Lind", "", "+4687654321", "+46701234567"},
                             Contact{"Chen Wei", "", "", "+8613812345678"},
                             Contact{"Mira Okafor", "+23412345678", "", "+2348031234567"}})
        ASSERT_EQ(contacts.addContact(c).outcome, SaveOutcome::Saved);
    ASSERT_NO_FATAL_FAILURE(startLoggedIn(files));
    PhoneWindow& window = *phone->window();

    // Two contacts picked with the pointer (the second with Control held), then "Send SMS".
    click(window.control(handset::kPhoneBook));
    auto* book = openWindow<PhoneBookWindow>(ModelessKind::PhoneBook);
    ASSERT_NE(book, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(book));
    ASSERT_TRUE(test::waitUntil([&] { return book->loaded(); }));
    QTableWidget* list = book->list();
    ASSERT_EQ(list->rowCount(), 3);
    desktop.clickAt(*list->viewport(), list->visualItemRect(list->item(0, 0)).center());
    desktop.clickAt(*list->viewport(), list->visualItemRect(list->item(2, 3)).center(), true);
    click(book->button(QStringLiteral("sendSms")));
    auto* compose = openWindow<SmsComposeWindow>(ModelessKind::Sms);
    ASSERT_NE(compose, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(compose));
    EXPECT_EQ(compose->recipients(), (QStringList{"+46701234567", "+2348031234567"}));
    click(book->button(QStringLiteral("close")));

    // The text typed on the keyboard; the compose window beside the handset, on the screen.
    EXPECT_TRUE(available.contains(compose->frameGeometry()));
    click(&compose->textField());
    desktop.type(QStringLiteral("Landing at 9, see you at the gate"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return compose->text() == "Landing at 9, see you at the gate"; }, 3s));
    test::waitUntil([] { return false; }, 300ms);
    test::XDesktop::saveShot(*compose, "sms-compose-window.png", 8);
    messages.clear();
    click(&compose->button(SmsComposeWindow::kSend));
    ASSERT_TRUE(test::waitUntil([&] { return messages.size() >= 2; }, 10s));
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{"SMS: SMS Sent to +2348031234567",
                                                  "SMS: SMS Sent to +46701234567"}));

    // "Sent Item" opens the SMS log with both messages.
    click(&compose->button(SmsComposeWindow::kSentItems));
    auto* log = openWindow<SmsLogWindow>(ModelessKind::SmsLog);
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(log));
    ASSERT_TRUE(test::waitUntil([&] { return log->list().topLevelItemCount() == 2; }));
    EXPECT_EQ(log->list().topLevelItem(0)->text(3), "Successfull");
    EXPECT_EQ(log->list().topLevelItem(0)->text(2), "Landing at 9, see you at the gate");
    EXPECT_TRUE(available.contains(log->frameGeometry()));
    test::waitUntil([] { return false; }, 300ms);
    EXPECT_FALSE(test::sameColour(
        test::XDesktop::screenColourAt(log->list(), log->list().rect().center()), kDesktop));
    test::XDesktop::saveShot(*log, "sms-log-window.png", 8);
    click(&compose->button(SmsComposeWindow::kClose));
    click(window.control(handset::kPower));
}

// The child push button of `window` captioned `text`.
QPushButton* buttonOf(QWidget& window, const QString& text) {
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

TEST_F(WindowPhoneE2eTest, MobileTopUpFromTheMenuToTheHistory) {
    QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (available.height() < 616) GTEST_SKIP() << "the screen is too short for the windows";
    RecordFiles files(home + "/");
    ASSERT_NO_FATAL_FAILURE(startLoggedIn(files));
    PhoneWindow& window = *phone->window();

    // MENU, then "Mobile TopUP" in its popup, both by the pointer.
    click(window.control(handset::kMenu));
    QMenu& menu = window.menus().keyMenu();
    ASSERT_TRUE(test::waitUntil([&] { return menu.isVisible(); }, 3s));
    QAction* entry = nullptr;
    for (QAction* a : menu.actions())
        if (a->text() == "Mobile TopUP") entry = a;
    ASSERT_NE(entry, nullptr);
    desktop.clickAt(menu, menu.actionGeometry(entry).center());
    auto* request = openWindow<TopUpRequestWindow>(ModelessKind::TopUp);
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(request));
    request->move(std::min(window.frameGeometry().right() + 12,
                           available.right() - request->frameGeometry().width()),
                  40);
    ASSERT_TRUE(test::waitUntil([&] { return request->operatorList().count() > 0; }, 10s));
    EXPECT_EQ(request->countryList().currentText(), "Bangladesh");
    EXPECT_EQ(request->operatorList().currentText(), "Banglalink");

    click(&request->numberField());
    desktop.type(QStringLiteral("01711111111"));
    click(&request->amountField());
    desktop.type(QStringLiteral("10"));
    ASSERT_TRUE(test::waitUntil([&] { return request->amountField().text() == "10"; }, 3s));
    EXPECT_EQ(request->numberField().text(), "01711111111");
    test::waitUntil([] { return false; }, 300ms);
    test::XDesktop::saveShot(*request, "topup-request-window.png", 8);

    click(&request->topUpButton());
    ASSERT_TRUE(test::waitUntil(
        [&] { return request->confirmWindow() && request->confirmWindow()->isVisible(); }, 10s));
    TopUpConfirmWindow& confirm = *request->confirmWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&confirm));
    EXPECT_EQ(confirm.field(TopUpConfirmWindow::kNumber), "01711111111");
    click(buttonOf(confirm, QStringLiteral("Confirm")));
    ASSERT_TRUE(test::waitUntil([&] { return request->progressWindow() != nullptr; }, 5s));
    TopUpProgressWindow& progress = *request->progressWindow();
    ASSERT_TRUE(test::waitUntil([&] { return progress.text() == "Recharge successful"; }, 10s));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
    click(buttonOf(progress, QStringLiteral("OK")));

    click(&request->viewLogButton());
    ASSERT_TRUE(test::waitUntil(
        [&] { return request->historyWindow() && request->historyWindow()->isVisible(); }, 10s));
    TopUpHistoryWindow& history = *request->historyWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    ASSERT_TRUE(test::waitUntil([&] { return history.list().topLevelItemCount() == 1; }));
    EXPECT_EQ(history.list().topLevelItem(0)->text(2), "01711111111");
    EXPECT_EQ(history.list().topLevelItem(0)->text(4), "Successfull");
    test::waitUntil([] { return false; }, 300ms);
    EXPECT_FALSE(test::sameColour(
        test::XDesktop::screenColourAt(history.list(), history.list().rect().center()), kDesktop));
    test::XDesktop::saveShot(history, "topup-history-window.png", 8);
    click(buttonOf(history, QStringLiteral("OK")));
    click(buttonOf(*request, QStringLiteral("Cancel")));
    EXPECT_TRUE(test::waitUntil(
        [&] { return window.modelessWindows().current(ModelessKind::TopUp) == nullptr; }));
    click(window.control(handset::kPower));
}

// A screen too short for the handset (a 1366 x 768 laptop at 150 %): the handset shrinks,
// whole, to fit, and its lowest keys still take the pointer's clicks. The test command runs
// this on such a screen; on a taller one there is nothing to shrink.
TEST_F(WindowPhoneE2eTest, CalledPhoneThatHoldsAndHangsUpEndsTheCallOnTheHandset) {
    // The called party is a phone on a terminal, logged in as 1002.
    std::unique_ptr<test::PhoneProcess> otherProcess = otherPhone("1002");
    ASSERT_FALSE(HasFailure());
    test::PhoneProcess& other = *otherProcess;
    RecordFiles files(home + "/");
    ASSERT_NO_FATAL_FAILURE(startLoggedIn(files));
    PhoneWindow& window = *phone->window();

    for (char digit : std::string("1002")) click(keypadKey(window, digit));
    click(window.control(handset::kCall));
    ASSERT_TRUE(other.waitFor("incoming: 1001")) << other.output();
    other.command("answer");
    ASSERT_TRUE(waitForText(handset::kStatus, "Connected"));
    InCallKeys& inCall = window.inCallKeys();
    EXPECT_TRUE(test::waitUntil([&] { return inCall.shown(); }));

    // The far side holds and takes the call back, then hangs up: the handset follows.
    other.command("hold");
    ASSERT_TRUE(other.waitFor("status: Hold")) << other.output();
    other.command("hold");
    ASSERT_TRUE(other.waitFor("status: Connected")) << other.output();
    other.command("hangup");
    EXPECT_TRUE(waitForText(handset::kStatus, "Call Disconnected"));
    EXPECT_TRUE(test::waitUntil([&] { return window.control(handset::kPin)->isVisible(); }));
    EXPECT_FALSE(inCall.shown());
    // The timer stopped with the call: the display's duration no longer moves.
    QString duration = window.controlText(handset::kDuration);
    test::waitUntil([] { return false; }, 1500ms);
    EXPECT_EQ(window.controlText(handset::kDuration), duration);
    EXPECT_TRUE(screenShowsHandsetAt(window, window.control(handset::kPin)->geometry().center()))
        << "the PIN key is back on the screen";
    EXPECT_EQ(CallLogStore(files, {}).loadList(CallLogKind::Dialed).size(), 1u);
    other.command("quit");
    EXPECT_EQ(other.process().waitForExit(10s), 0);
}

TEST_F(WindowPhoneE2eTest, AddCallMakesAConferenceAndDropLetsOnePartyGo) {
    ASSERT_TRUE(op.stop() == 0 && op.start({"--account", "1001:1234", "--account", "1002:1234",
                                            "--account", "1003:1234"}));
    // The two other parties are phones on a terminal.
    std::vector<std::unique_ptr<test::PhoneProcess>> others;
    for (const char* user : {"1002", "1003"}) others.push_back(otherPhone(user));
    ASSERT_FALSE(HasFailure());
    test::PhoneProcess& b = *others[0];
    test::PhoneProcess& c = *others[1];
    RecordFiles files(home + "/");
    ASSERT_NO_FATAL_FAILURE(startLoggedIn(files));
    PhoneWindow& window = *phone->window();
    InCallKeys& inCall = window.inCallKeys();

    for (char digit : std::string("1002")) click(keypadKey(window, digit));
    click(window.control(handset::kCall));
    ASSERT_TRUE(b.waitFor("incoming: 1001")) << b.output();
    b.command("answer");
    ASSERT_TRUE(waitForText(handset::kStatus, "Connected"));
    ASSERT_TRUE(test::waitUntil([&] { return inCall.conferenceKey()->isEnabled(); }));

    // ADD CALL: the conference dialog takes the number, and Add/Call calls it.
    QString title;
    test::onNextModal([&](QWidget* modal) {
        title = modal->windowTitle();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(modal));
        click(qobject_cast<NumberDialog*>(modal)->numberEdit());
        desktop.type(QStringLiteral("1003"));
        click(buttonCaptioned(modal, "Add/Call"));
    });
    click(inCall.conferenceKey());
    EXPECT_EQ(title, "Add Number to Conference");
    ASSERT_TRUE(c.waitFor("incoming: 1001")) << c.output();
    c.command("answer");
    ASSERT_TRUE(waitForText(handset::kStatus, "Conference 1002 + 1003"))
        << window.controlText(handset::kStatus).toStdString();
    // The screen shows it: the status line as drawn, and the key that now drops a party.
    ASSERT_TRUE(test::waitUntil([&] { return inCall.conferenceKey()->text() == "Drop"; }));
    test::waitUntil([] { return false; }, 300ms);
    EXPECT_TRUE(
        screenShowsHandsetAt(window, window.control(handset::kStatus)->geometry().center()));
    EXPECT_TRUE(screenShowsHandsetAt(window, inCall.conferenceKey()->geometry().center()));
    EXPECT_FALSE(inCall.transferKey()->isEnabled());
    test::XDesktop::saveShot(window, "phone-window-conference.png");

    // DROP, then the party to let go, picked from its menu by the pointer.
    test::onNextPopup([&](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        QAction* drop = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == "Drop 1002") drop = action;
        ASSERT_NE(drop, nullptr);
        test::waitUntil([] { return false; }, 200ms);
        desktop.clickAt(*menu, menu->actionGeometry(drop).center());
    });
    click(inCall.conferenceKey());
    EXPECT_TRUE(b.waitFor("status: Call Disconnected")) << b.output();
    EXPECT_TRUE(waitForText(handset::kStatus, "Connected"));
    EXPECT_TRUE(test::waitUntil([&] { return inCall.conferenceKey()->text() == "Conference"; }));

    click(window.control(handset::kCallEnd));
    EXPECT_TRUE(c.waitFor("status: Call Disconnected")) << c.output();
    EXPECT_TRUE(waitForText(handset::kStatus, "Call Disconnected"));
    EXPECT_EQ(CallLogStore(files, {}).loadList(CallLogKind::Dialed).size(), 2u);
    for (auto& other : others) {
        other->command("quit");
        EXPECT_EQ(other->process().waitForExit(10s), 0);
    }
}

TEST_F(WindowPhoneE2eTest, HandsetShrinksToFitAShortScreen) {
    QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (available.height() >= 616) GTEST_SKIP() << "the screen is tall enough for the handset";
    PhoneOptions options;
    options.deploymentFile = op.deploymentPath();
    options.user = "1001";
    options.password = "1234";
    options.audio.nullAudio = true;
    saveDeviceChoice(RecordFiles(home + "/"), {"default", "default"});
    phone = std::make_unique<WindowPhone>(options);
    ASSERT_FALSE(phone->start());
    PhoneWindow& window = *phone->window();
    window.setProcessEnd([](int) {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.move(available.topLeft() + QPoint(8, 8));
    test::waitUntil([] { return false; }, 300ms);

    EXPECT_LT(window.handsetScale(), 1.0);
    EXPECT_TRUE(available.contains(window.frameGeometry()))
        << "window " << window.frameGeometry().height() << " high, screen " << available.height();
    QWidget* hash = keypadKey(window, '#');
    EXPECT_TRUE(window.rect().contains(hash->geometry()));
    EXPECT_TRUE(screenShowsHandsetAt(window, hash->geometry().center()));
    EXPECT_TRUE(waitForText(handset::kStatus, "Registered"));
    click(hash);
    EXPECT_EQ(window.dialBox().currentText(), "#");
    test::XDesktop::saveShot(window, "phone-window-short-screen.png");
    click(window.control(handset::kPower));
}

}  // namespace
}  // namespace talvo
