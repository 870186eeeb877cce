// The top-up windows over a handset, against the substitute operator's top-up server in this
// process: the request window filled from the server's lists, another country, the price and
// the confirmation, the progress window, the history with its colours, a pending top-up left
// running and completed later, a refused login, and the single request window.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "engine/phone_engine.h"
#include "services/service_framing.h"
#include "sim/operator_config.h"
#include "sim/topup_service.h"
#include "tests/sim/sim_test_support.h"
#include "tests/support/engine_harness.h"
#include "tests/support/service_cache.h"
#include "tests/ui/support/ui_app.h"
#include "tests/ui/support/window_harness.h"
#include "ui/phone_commands.h"
#include "ui/topup_confirm_window.h"
#include "ui/topup_history_window.h"
#include "ui/topup_progress_window.h"
#include "ui/topup_request_window.h"

namespace talvo {
namespace {

using test::WindowHarness;

// Pairs a window harness with an in-process top-up server. start() must run before
// startRegistered(), because startRegistered() passes the server's port in the directory answer.
class TopUpWindowsTest : public ::testing::Test {
  protected:
    WindowHarness h;
    sim::OperatorConfig config;
    sim::OperatorTrace trace;
    // Replaced by each start(), so one test can stop a server and start another with other
    // options.
    std::unique_ptr<sim::TopUpServer> server;

    bool start(const std::vector<std::string>& options, const std::string& pin = "1234") {
        config = sim::test::testConfig(options);
        // Only account 1001's PIN changes. The harness logs in as 1001 with 1234, so any other PIN
        // makes the server refuse the login.
        for (auto& account : config.options.accounts)
            if (account.user == "1001") account.pin = pin;
        server = std::make_unique<sim::TopUpServer>(config, trace);
        // Port 0 lets the system pick a free port; the chosen one is read back through
        // server->endpoint().
        if (!server->start({sim::test::kLoopback, 0})) return false;
        return true;
    }
    bool startRegistered(std::uint16_t port) {
        Bytes attributes;
        Bytes value = test::endpointValue({sim::test::kLoopback, port}, false);
        // The server's endpoint goes into the directory answer as one framed attribute. That
        // answer is how the window learns where the top-up server listens.
        appendAttribute(attributes, 0x7001, value.data(), value.size());
        return h.startRegistered(attributes);
    }
    // Null when no top-up request window is open. Several waits rely on this to see the window
    // close.
    TopUpRequestWindow* request() {
        return qobject_cast<TopUpRequestWindow*>(
            h.window->modelessWindows().current(ModelessKind::TopUp));
    }
    void openAndWaitForOperators() {
        h.window->runCommand(command::kTopUp);
        ASSERT_NE(request(), nullptr);
        // The lists arrive from the server asynchronously, so reaching the first country's three
        // operators shows they have loaded.
        ASSERT_TRUE(test::waitUntil([&] { return request()->operatorList().count() == 3; }));
    }
    // Types a top-up and confirms the quote.
    void topUp(const QString& number, const QString& amount, const QString& op) {
        request()->numberField().setText(number);
        request()->amountField().setText(amount);
        request()->operatorList().setCurrentText(op);
        request()->topUpButton().click();
        // The confirm window appears only once the server has priced the request, hence the wait
        // before confirming.
        ASSERT_TRUE(test::waitUntil(
            [&] { return request()->confirmWindow() && request()->confirmWindow()->isVisible(); }));
        request()->confirmWindow()->clickConfirm();
    }
};

TEST_F(TopUpWindowsTest, TopUpFromTheListsToTheHistory) {
    ASSERT_TRUE(start({}));
    ASSERT_TRUE(startRegistered(server->endpoint().port));
    openAndWaitForOperators();
    TopUpRequestWindow& w = *request();
    EXPECT_EQ(w.windowTitle(), "Request a Mobile Top Up ");
    ASSERT_EQ(w.countryList().count(), 3);
    EXPECT_EQ(w.countryList().itemText(0), "Bangladesh");
    EXPECT_EQ(w.countryList().itemText(2), "Nepal");
    EXPECT_EQ(w.operatorList().itemText(0), "Banglalink");
    EXPECT_EQ(w.serviceTypeList().count(), 1) << "the first operator's service types";
    // The request window is single: asking again brings the same one up.
    h.window->runCommand(command::kTopUp);
    EXPECT_EQ(request(), &w);

    // Another country refills the operators.
    w.countryList().setCurrentText("Nepal");
    // The operator list is refilled from the server, so the test waits for the new count instead
    // of reading it at once.
    ASSERT_TRUE(test::waitUntil([&] { return w.operatorList().count() == 1; }));
    EXPECT_EQ(w.operatorList().itemText(0), "Ncell");
    w.countryList().setCurrentText("Bangladesh");
    ASSERT_TRUE(test::waitUntil([&] { return w.operatorList().count() == 3; }));

    // The checks of a request.
    h.messages.clear();
    w.topUpButton().click();
    // With the number still empty, the first check fails and raises one recorded message box.
    ASSERT_TRUE(test::waitUntil([&] { return h.messages.size() == 1; }));
    EXPECT_EQ(h.messages[0],
              std::make_pair(QString("Please Enter a Valid Number"), QString("Empty Number")));
    w.numberField().setText("01711111111");
    // An amount of 0 passes the number check but fails the amount check, giving the second
    // message.
    w.amountField().setText("0");
    w.topUpButton().click();
    ASSERT_TRUE(test::waitUntil([&] { return h.messages.size() == 2; }));
    EXPECT_EQ(h.messages[1].second, "Empty Amount");

    w.operatorList().setCurrentText("Grameenphone");
    // The service types change at once with the operator, with no wait, unlike the operator list.
    ASSERT_EQ(w.serviceTypeList().count(), 2);
    w.serviceTypeList().setCurrentText("Prepaid");
    w.amountField().setText("10");
    w.topUpButton().click();
    ASSERT_TRUE(
        test::waitUntil([&] { return w.confirmWindow() && w.confirmWindow()->isVisible(); }));
    TopUpConfirmWindow& c = *w.confirmWindow();
    EXPECT_EQ(c.field(TopUpConfirmWindow::kNumber), "01711111111");
    // Example: an amount of 10 shows as 10.00 USD, and the server prices it at a cost of 10.20
    // USD.
    EXPECT_EQ(c.field(TopUpConfirmWindow::kAmount), "10.00 USD");
    EXPECT_EQ(c.field(TopUpConfirmWindow::kCountry), "Bangladesh");
    EXPECT_EQ(c.field(TopUpConfirmWindow::kOperator), "Grameenphone");
    EXPECT_EQ(c.field(TopUpConfirmWindow::kServiceType), "Prepaid");
    EXPECT_EQ(c.field(TopUpConfirmWindow::kCost), "10.20 USD");
    EXPECT_EQ(c.field(TopUpConfirmWindow::kMessage), "Top up by Grameenphone");
    // The quote confirms the request it priced: typing another amount takes Confirm away
    // until Top Up prices the new one; the old one is then what is typed again.
    EXPECT_TRUE(c.confirmable());
    // The cursor sits at the end after setText, so this makes the amount 100, which no longer
    // matches the quoted 10.
    QTest::keyClicks(&w.amountField(), "0");
    EXPECT_FALSE(c.confirmable());
    c.clickConfirm();
    // Clicking Confirm while it is not confirmable sends nothing, so no progress window appears.
    EXPECT_EQ(w.progressWindow(), nullptr) << "nothing was sent";
    w.amountField().setText("10");
    w.topUpButton().click();
    // Retyping 10 and pricing again makes the same confirm window confirmable once the new quote
    // arrives.
    ASSERT_TRUE(test::waitUntil([&] { return c.confirmable(); }));
    c.clickConfirm();
    ASSERT_TRUE(test::waitUntil([&] { return w.progressWindow() != nullptr; }));
    TopUpProgressWindow& p = *w.progressWindow();
    // Top Up stays disabled from sending until OK on the progress window, so only one request is
    // in flight.
    EXPECT_FALSE(w.topUpButton().isEnabled()) << "the request waits for its answer";
    ASSERT_TRUE(test::waitUntil([&] { return p.text() == "Recharge successful"; }));
    // A final result stops the animation; a pending one keeps it running, as the next test shows.
    EXPECT_FALSE(p.animating());
    p.clickOk();
    EXPECT_TRUE(w.topUpButton().isEnabled());

    w.viewLogButton().click();
    ASSERT_TRUE(
        test::waitUntil([&] { return w.historyWindow() && w.historyWindow()->isVisible(); }));
    QTreeWidget& list = w.historyWindow()->list();
    ASSERT_EQ(list.topLevelItemCount(), 1);
    QTreeWidgetItem* row = list.topLevelItem(0);
    EXPECT_EQ(row->text(0), "1");
    EXPECT_EQ(row->text(2), "01711111111");
    EXPECT_EQ(row->text(3), "10.00");
    EXPECT_EQ(row->text(4), "Successfull");
    // A successful top-up shows its status column in this green.
    EXPECT_EQ(row->foreground(4).color(), QColor(0x20, 0xB0, 0x40));

    // Closing the request window ends the dialogue.
    w.close();
    // Closing takes effect through events, so the test waits for the window to be gone before it
    // checks the engine's top-up dialogue.
    ASSERT_TRUE(test::waitUntil([&] { return request() == nullptr; }));
    EXPECT_FALSE(h.window->engine().topUp().isOpen());
}

TEST_F(TopUpWindowsTest, PendingTopUpIsLeftRunningAndCompletedFromTheHistory) {
    // The server answers every top-up as pending.
    ASSERT_TRUE(start({"--topup-result", "pending"}));
    ASSERT_TRUE(startRegistered(server->endpoint().port));
    openAndWaitForOperators();
    topUp("01822222222", "5", "Robi");
    TopUpRequestWindow& w = *request();
    ASSERT_TRUE(test::waitUntil([&] {
        return w.progressWindow() &&
               w.progressWindow()->text() == "Recharge is pending at the operator";
    }));
    // Pending in words, and the bar keeps moving.
    EXPECT_TRUE(w.progressWindow()->stateText().startsWith("Pending"))
        << w.progressWindow()->stateText().toStdString();
    EXPECT_TRUE(w.progressWindow()->animating());
    h.messages.clear();
    w.progressWindow()->clickOk();
    ASSERT_TRUE(test::waitUntil([&] { return !h.messages.empty(); }));
    EXPECT_EQ(h.messages[0].first,
              "TopUp is in progress. You can check the status later from Top Up history.");
    // The log holds the record as Ongoing right after OK is clicked on a pending top-up.
    EXPECT_EQ(h.window->engine().topUpLog().listTopUps().at(0).status, "Ongoing");
    w.viewLogButton().click();
    ASSERT_TRUE(
        test::waitUntil([&] { return w.historyWindow() && w.historyWindow()->isVisible(); }));
    QTreeWidgetItem* row = w.historyWindow()->list().topLevelItem(0);
    ASSERT_NE(row, nullptr);
    // Between the Ongoing read above and this row, the record has turned to Successfull.
    EXPECT_EQ(row->text(4), "Successfull") << "the status list updated the running record";
}

TEST_F(TopUpWindowsTest, RefusedLoginAndUnreachableServer) {
    // The server expects 0000 for account 1001 while the window sends 1234, so the login is
    // refused.
    ASSERT_TRUE(start({}, "0000"));
    ASSERT_TRUE(startRegistered(server->endpoint().port));
    h.messages.clear();
    h.window->runCommand(command::kTopUp);
    ASSERT_TRUE(test::waitUntil([&] { return !h.messages.empty(); }));
    EXPECT_EQ(h.messages[0].first, "Login Failed.");
    ASSERT_NE(request(), nullptr);
    // After a refused login the window stays open, empty and not waiting.
    EXPECT_EQ(request()->countryList().count(), 0);
    EXPECT_FALSE(request()->waiting());
    request()->close();
    ASSERT_TRUE(test::waitUntil([&] { return request() == nullptr; }));

    // The server goes away: the agents are offline and the window closes.
    server->stop();
    h.messages.clear();
    h.window->runCommand(command::kTopUp);
    ASSERT_TRUE(test::waitUntil([&] { return !h.messages.empty(); }));
    EXPECT_EQ(h.messages[0].first,
              "Automated agents are offline. The request can be processed by manual operator.");
    EXPECT_TRUE(test::waitUntil([&] { return request() == nullptr; }));
}

// The server floods the window with challenges without reading, or hangs up in the middle: a
// message says so, the request window closes at once, and the next Top Up starts afresh.
TEST_F(TopUpWindowsTest, AServerThatFloodsOrHangsUpClosesTheWindowWithAMessage) {
    ASSERT_TRUE(start({"--topup-no-read"}));
    ASSERT_TRUE(startRegistered(server->endpoint().port));
    h.messages.clear();
    h.window->runCommand(command::kTopUp);
    ASSERT_TRUE(test::waitUntil([&] { return !h.messages.empty(); }));
    EXPECT_EQ(h.messages[0].first,
              "The top-up server sent more than the phone asked for. The connection is closed.");
    // The window closes on its own after the message, with no click.
    EXPECT_TRUE(test::waitUntil([&] { return request() == nullptr; }));
    server->stop();

    // The new server answers the price request by closing the connection.
    ASSERT_TRUE(start({"--topup-fail", "price:close"}));
    // The directory names the new server (the cache, as at a later start).
    test::changeCachedService(h.window->engine(), h.files,
                              test::testDeployment(h.directory.endpoint()),
                              [&](ServiceRecord& record) {
                                  record.topUpPort = server->endpoint().port;
                                  record.topUpAddress = server->endpoint().address;
                              });
    openAndWaitForOperators();
    h.messages.clear();
    // The short number still reaches the pricing step, where the server hangs up.
    request()->numberField().setText(QStringLiteral("0171"));
    request()->amountField().setText(QStringLiteral("10"));
    request()->topUpButton().click();
    ASSERT_TRUE(test::waitUntil([&] { return !h.messages.empty(); }));
    EXPECT_EQ(h.messages[0].first, "The connection to the top-up server was lost.");
    EXPECT_TRUE(test::waitUntil([&] { return request() == nullptr; }));
    // A fresh Top Up loads the operator lists again, so nothing from the lost connection is left
    // behind.
    openAndWaitForOperators();
}

}  // namespace
}  // namespace talvo
