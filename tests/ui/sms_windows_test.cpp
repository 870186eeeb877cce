// The SMS windows over a handset: the compose window's recipient rules, a message sent from it
// through the SMS server the directory named, its result in a box and in the SMS log window,
// and the log window's "Forward" and "Call".
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include "engine/phone_engine.h"
#include "records/phone_book_store.h"
#include "services/service_framing.h"
#include "tests/support/engine_harness.h"
#include "tests/support/service_cache.h"
#include "tests/ui/support/ui_app.h"
#include "tests/ui/support/window_harness.h"
#include "ui/phone_book_window.h"
#include "ui/phone_commands.h"
#include "ui/sms_compose_window.h"
#include "ui/sms_log_window.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;
using test::WindowHarness;

class SmsWindowsTest : public ::testing::Test {
  protected:
    WindowHarness h;
    test::TestPeer smsServer;

    bool startWithSmsServer() {
        Bytes attributes;
        Bytes sms = test::endpointValue(smsServer.endpoint(), true);
        appendAttribute(attributes, 0x8005, sms.data(), sms.size());
        return h.startRegistered(attributes);
    }
    SmsComposeWindow* compose() {
        return qobject_cast<SmsComposeWindow*>(
            h.window->modelessWindows().current(ModelessKind::Sms));
    }
    SmsLogWindow* log() {
        return qobject_cast<SmsLogWindow*>(
            h.window->modelessWindows().current(ModelessKind::SmsLog));
    }
    void addNumber(SmsComposeWindow& w, const QString& number) {
        w.numberField().setText(number);
        w.button(SmsComposeWindow::kAdd).click();
    }
    // The recipient the request datagram names (attribute 0x0102).
    // The service cache names an SMS server, as when the directory did at an earlier start.
    void announceSmsServer() {
        test::changeCachedService(h.window->engine(), h.files,
                                  test::testDeployment(h.directory.endpoint()),
                                  [](ServiceRecord& record) { record.smsPort = 5000; });
    }
    static std::string recipientOf(const Bytes& request) {
        AttributeReader reader(request.data(), request.size(), kFrameHeaderSize);
        while (auto a = reader.next())
            if (a->type == 0x0102) return std::string(a->value, a->value + a->length);
        return {};
    }
};

TEST_F(SmsWindowsTest, ComposeWindowKeepsAtMostThreeRecipientsAndSaysWhy) {
    h.initialiseOffline();
    announceSmsServer();
    h.window->runCommand(command::kSendSms);
    ASSERT_NE(compose(), nullptr);
    SmsComposeWindow& w = *compose();
    EXPECT_EQ(w.windowTitle(), "Send SMS");
    EXPECT_FALSE(w.button(SmsComposeWindow::kEditNumber).isEnabled());

    h.messages.clear();
    addNumber(w, "");
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0],
              std::make_pair(QString("Please write a number first"), QString("Empty Number")));
    for (const char* n : {"0171", "0172", "0173"}) addNumber(w, n);
    addNumber(w, "0174");
    ASSERT_EQ(h.messages.size(), 2u);
    EXPECT_EQ(h.messages[1],
              std::make_pair(QString("You have reached MAX number"), QString("MAX SMS sending")));
    EXPECT_EQ(w.recipients(), (QStringList{"0171", "0172", "0173"}));

    // Edit takes the selected number back into the field; Remove drops it.
    w.recipientList().setCurrentRow(1);
    EXPECT_TRUE(w.button(SmsComposeWindow::kEditNumber).isEnabled());
    w.button(SmsComposeWindow::kEditNumber).click();
    EXPECT_EQ(w.numberField().text(), "0172");  // in place of the refused "0174"
    EXPECT_EQ(w.recipients(), (QStringList{"0171", "0173"}));
    w.recipientList().setCurrentRow(0);
    w.button(SmsComposeWindow::kRemoveNumber).click();
    EXPECT_EQ(w.recipients(), (QStringList{"0173"}));
    EXPECT_FALSE(w.button(SmsComposeWindow::kRemoveNumber).isEnabled());
    w.textField().setPlainText("hello");
    w.button(SmsComposeWindow::kReset).click();
    EXPECT_TRUE(w.recipients().isEmpty());
    EXPECT_TRUE(w.text().isEmpty());

    // A second request brings the same window forward.
    h.window->runCommand(command::kSendSms);
    EXPECT_EQ(compose(), &w);
}

TEST_F(SmsWindowsTest, SentMessageIsAnsweredLoggedForwardedAndCalled) {
    ASSERT_TRUE(startWithSmsServer());
    h.window->runCommand(command::kSendSms);
    ASSERT_NE(compose(), nullptr);
    addNumber(*compose(), "01712345678");
    compose()->textField().setPlainText("See you at eight");
    compose()->button(SmsComposeWindow::kSend).click();
    auto request = smsServer.receive(3s);
    ASSERT_TRUE(request);
    EXPECT_EQ(recipientOf(request->bytes), "01712345678");

    h.window->runCommand(command::kSmsLog);
    ASSERT_NE(log(), nullptr);
    EXPECT_EQ(log()->list().topLevelItemCount(), 0);
    h.messages.clear();
    Bytes result = {0x04, 0x01};
    appendAttribute(result, 0x0102, "01712345678");
    smsServer.send(request->from, result);
    ASSERT_TRUE(test::waitUntil([&] { return !h.messages.empty(); }));
    EXPECT_EQ(h.messages[0].first, "SMS Sent to 01712345678");
    ASSERT_TRUE(test::waitUntil([&] { return log()->list().topLevelItemCount() == 1; }))
        << "the open log window reloads";
    QTreeWidgetItem* row = log()->list().topLevelItem(0);
    EXPECT_EQ(row->text(1), "01712345678");
    EXPECT_EQ(row->text(2), "See you at eight");
    EXPECT_EQ(row->text(3), "Successfull");

    // Forward: the text goes to the compose window, which empties its recipients.
    addNumber(*compose(), "0999");
    h.messages.clear();
    log()->forwardButton().click();
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].second, "Message Forward");
    row->setSelected(true);
    log()->forwardButton().click();
    EXPECT_EQ(compose()->text(), "See you at eight");
    EXPECT_TRUE(compose()->recipients().isEmpty());

    // Call: the destination is dialled.
    log()->callButton().click();
    auto invite = h.sipSwitch.receiveStarting("INVITE sip:01712345678@", 3s);
    EXPECT_TRUE(invite);
    EXPECT_EQ(h.window->dialBox().currentText(), "01712345678");
}

// The text field holds what a message carries, cut after its last whole character; with three
// messages waiting for their answers, a fourth is refused in a box instead of going nowhere.
TEST_F(SmsWindowsTest, TheTextFitsAMessageAndAFourthWaitingMessageIsSaid) {
    ASSERT_TRUE(startWithSmsServer());
    h.window->runCommand(command::kSendSms);
    ASSERT_NE(compose(), nullptr);
    SmsComposeWindow& w = *compose();
    w.textField().setPlainText(QString(2000, QLatin1Char('a')));
    EXPECT_EQ(w.text().toUtf8().size(), 1023);
    w.textField().setPlainText(QString(700, QChar(0xE9)));  // "é", two bytes each
    EXPECT_EQ(w.text(), QString(511, QChar(0xE9)));

    w.textField().setPlainText(QStringLiteral("waiting"));
    for (const char* n : {"0171", "0172", "0173"}) addNumber(w, n);
    h.messages.clear();
    w.button(SmsComposeWindow::kSend).click();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(smsServer.receive(3s));
    w.button(SmsComposeWindow::kReset).click();
    addNumber(w, "0174");
    w.textField().setPlainText(QStringLiteral("one more"));
    w.button(SmsComposeWindow::kSend).click();
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].first,
              "SMS not sent to 0174: three messages are already waiting for the server's "
              "answer. Please send it again later.");
}

TEST_F(SmsWindowsTest, PhoneBookHandsNumbersToTheComposeWindow) {
    h.initialiseOffline();
    PhoneBookStore contacts(h.files);
    for (const Contact& c :
         {Contact{"Anna", "021-1", "", "0171"}, Contact{"bob", "022-2", "", "0172"}})
        ASSERT_EQ(contacts.addContact(c).outcome, SaveOutcome::Saved);
    auto phoneBook = [&] {
        return qobject_cast<PhoneBookWindow*>(
            h.window->modelessWindows().current(ModelessKind::PhoneBook));
    };
    auto waitLoaded = [&] {
        return test::waitUntil([&] { return phoneBook() && phoneBook()->loaded(); });
    };

    // Without an SMS server, "Send SMS" says so and opens nothing.
    h.window->runCommand(command::kPhoneBook);
    ASSERT_TRUE(waitLoaded());
    phoneBook()->list()->selectRow(0);
    h.messages.clear();
    phoneBook()->button(QStringLiteral("sendSms"))->click();
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].first,
              "SMS Service is not available. Please contact with your service provider.");
    EXPECT_EQ(compose(), nullptr);

    announceSmsServer();
    phoneBook()->list()->selectAll();
    phoneBook()->button(QStringLiteral("sendSms"))->click();
    ASSERT_NE(compose(), nullptr);
    EXPECT_EQ(compose()->recipients(), (QStringList{"0171", "0172"}));

    // "From Phone Book": the open phone book turns to SMS mode; a pick adds to the list.
    compose()->recipientList().setCurrentRow(0);
    compose()->button(SmsComposeWindow::kRemoveNumber).click();
    compose()->button(SmsComposeWindow::kFromPhoneBook).click();
    ASSERT_NE(phoneBook(), nullptr);
    EXPECT_EQ(phoneBook()->mode(), PhoneBookMode::PickForSms);
    phoneBook()->list()->selectRow(1);
    phoneBook()->cellClicked(1, 1);
    phoneBook()->button(QStringLiteral("addToSms"))->click();
    EXPECT_EQ(compose()->recipients(), (QStringList{"0172", "022-2"}));
    EXPECT_TRUE(test::waitUntil([&] { return phoneBook() == nullptr; }))
        << "the phone book closes after the pick";
    EXPECT_EQ(h.window->dialBox().currentText(), "") << "nothing is dialled in SMS mode";
}

}  // namespace
}  // namespace talvo
