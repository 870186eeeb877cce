// The handset against a switch played by the test: start-up texts, the balance and banner,
// one call from CALL to CALL END with its in-call keys, hold, Do Not Disturb, and an exit in
// the middle of a call.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <mutex>

#include "engine/phone_engine.h"
#include "engine/volume_settings.h"
#include "tests/support/sip_texts.h"
#include "tests/ui/support/ui_app.h"
#include "tests/ui/support/window_harness.h"
#include "ui/dnd_switch.h"
#include "ui/handset_layout.h"
#include "ui/in_call_keys.h"
#include "ui/scrolling_banner.h"
#include "ui/skinned_button.h"
#include "ui/tray_icon.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;
using test::Datagram;

// The harness provides the window together with the test's SIP switch, its balance service and
// recorded media. Each test gets its own.
class PhoneWindowCallTest : public ::testing::Test {
  protected:
    test::WindowHarness h;

    // Types the number, presses CALL and waits for the INVITE at the switch. If none arrives, it
    // returns an empty Datagram so the caller can go on past the failed check.
    Datagram dialWithCall(const QString& number) {
        h.window->dialBox().setEditText(number);
        QTest::mouseClick(h.window->control(handset::kCall), Qt::LeftButton);
        auto invite = h.sipSwitch.receiveStarting("INVITE ");
        EXPECT_TRUE(invite);
        return invite.value_or(Datagram{});
    }
    // Answers the INVITE with 200 OK and the peer's SDP, then waits for the status line to show
    // "Connected".
    void connect(const Datagram& invite) {
        h.sipSwitch.send(invite.from,
                         test::withBody(test::answerTo(invite, "200 OK"), test::kPeerSdp));
        ASSERT_TRUE(h.waitForText(handset::kStatus, "Connected"));
    }
};

TEST_F(PhoneWindowCallTest, StartUpTextsThenRegisteredWithBannerAndBalance) {
    h.window->useAccount(AccountBlock::fromLogin("1001", "1234", ""));
    h.window->initialise(false);
    EXPECT_EQ(h.text(handset::kStatus), "Initializing.....");
    EXPECT_EQ(h.text(handset::kBalance), "--- $");
    EXPECT_EQ(h.text(handset::kDuration), "00:00");
    // isVisibleTo checks each control against the window, so this holds before the window is
    // shown.
    for (int hidden : {handset::kRate, handset::kTalkTime, 1267, 1268})
        EXPECT_FALSE(h.window->control(hidden)->isVisibleTo(h.window.get())) << hidden;
    EXPECT_EQ(h.window->windowTitle(), "TALVO PHONE");
    EXPECT_TRUE(h.window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(h.window->size(), QSize(272, 600));
}

TEST_F(PhoneWindowCallTest, RegisteredShowsBannerAndKeepsTheBalanceUntilOneArrives) {
    ASSERT_TRUE(h.startRegistered());
    EXPECT_TRUE(test::waitUntil([&] { return h.window->banner().text() == "Welcome to TALVO"; }));
    EXPECT_EQ(h.window->banner().textColour(), QColor(0, 0, 128));
    EXPECT_EQ(h.window->banner().backgroundColour(), QColor(192, 192, 192));
    EXPECT_EQ(h.window->banner().bannerFont().pixelSize(), 18);
    // The balance keeps its placeholder until the balance service replies.
    EXPECT_EQ(h.text(handset::kBalance), "--- $");

    auto query = h.balance.receive();
    ASSERT_TRUE(query);
    h.balance.send(query->from, std::string("Balance: 7.25 USD"));
    EXPECT_TRUE(h.waitForText(handset::kBalance, "7.25 USD"));
}

TEST_F(PhoneWindowCallTest, OneCallFromCallToCallEnd) {
    ASSERT_TRUE(h.startRegistered());
    Datagram invite = dialWithCall("1002");
    EXPECT_TRUE(h.waitForText(handset::kStatus, "Calling...1002"));
    connect(invite);
    // The duration field shows the running time with a trailing space once a second has passed.
    EXPECT_TRUE(h.waitForText(handset::kDuration, "0:01 "));

    // Digits during the call extend the dial string and go out as telephone events.
    QTest::mouseClick(h.window->control(1019), Qt::LeftButton);  // "0"
    QTest::mouseClick(h.window->control(1020), Qt::LeftButton);  // "#"
    // The in-call digits are appended to the dial string: "1002" + "0" + "#".
    EXPECT_EQ(h.window->dialBox().currentText(), "10020#");
    // As telephone events, "0" is 0 and "#" is 11.
    EXPECT_EQ(h.media.dtmf.events, (std::vector<int>{0, 11}));

    QTest::mouseClick(h.window->control(handset::kCallEnd), Qt::LeftButton);
    EXPECT_TRUE(h.sipSwitch.receiveStarting("BYE "));
    // The switch answers neither BYE, and a second one arrives.
    EXPECT_TRUE(h.sipSwitch.receiveStarting("BYE "));
    EXPECT_TRUE(h.waitForText(handset::kStatus, "Call Disconnected"));
    EXPECT_EQ(h.text(handset::kRate), "-- --");
    EXPECT_EQ(h.text(handset::kTalkTime), "-- --");
    EXPECT_EQ(h.media.tones.played, (std::vector<int>{202, 215, 209, 206}));
    // The last number is "1002", not "10020#": digits pressed during the call are not kept as part
    // of it.
    EXPECT_TRUE(test::waitUntil([&] { return h.window->lastNumber() == "1002"; }));
}

TEST_F(PhoneWindowCallTest, ExitDuringACallSendsItsByeAndSavesTheSliders) {
    ASSERT_TRUE(h.startRegistered());
    connect(dialWithCall("1002"));
    h.window->exitPhone();
    EXPECT_TRUE(h.sipSwitch.receiveStarting("BYE "));
    EXPECT_EQ(h.exitCode, 1);
    EXPECT_EQ(h.callState(), CallState::Idle);
    // Each slider is saved as four bytes: the value's digits followed by NUL padding.
    EXPECT_EQ(h.fileText(kMicVolumeFile), std::string("75\0\0", 4));
    EXPECT_EQ(h.fileText(kSpeakerVolumeFile), std::string("90\0\0", 4));
    EXPECT_FALSE(h.window->trayIcon().shown());
}

TEST_F(PhoneWindowCallTest, DiallingBeforeRegistrationIsRefusedOnTheStatusLine) {
    h.window->useAccount(AccountBlock::fromLogin("1001", "1234", ""));
    h.window->initialise(false);  // the engine never registers
    h.window->dialBox().setEditText("1002");
    QTest::mouseClick(h.window->control(handset::kCall), Qt::LeftButton);
    // Without registration, CALL sends nothing and only the status line answers.
    EXPECT_TRUE(h.waitForText(handset::kStatus, "Dialer Busy...Please try later"));
}

TEST_F(PhoneWindowCallTest, InCallKeysHoldTheCallAndTheDisplaySaysHoldUntilItIsTakenBack) {
    ASSERT_TRUE(h.startRegistered());
    h.window->show();
    InCallKeys& keys = h.window->inCallKeys();
    EXPECT_FALSE(keys.shown());
    Datagram invite = dialWithCall("1002");
    // Dialled but not answered: the keys are there, but there is nothing to hold yet.
    EXPECT_TRUE(test::waitUntil([&] { return keys.shown(); }));
    // The pin control is hidden while the in-call keys are shown; it comes back when the call
    // ends.
    EXPECT_FALSE(h.window->control(handset::kPin)->isVisible());
    EXPECT_FALSE(keys.holdKey()->isEnabled());
    connect(invite);
    EXPECT_TRUE(test::waitUntil([&] { return keys.holdKey()->isEnabled(); }));

    // HOLD: the re-INVITE goes out, and the switch's 200 leaves the display at "Hold".
    QTest::mouseClick(keys.holdKey(), Qt::LeftButton);
    auto hold = h.sipSwitch.receiveStarting("INVITE ");
    ASSERT_TRUE(hold);
    // The hold INVITE's SDP gives the connection address as 0.0.0.0.
    EXPECT_NE(hold->text().find("c=IN IP4 0.0.0.0\r\n"), std::string::npos);
    // "Hold" is shown as soon as the request goes out, before the switch answers.
    EXPECT_TRUE(h.waitForText(handset::kStatus, "Hold"));
    h.sipSwitch.send(hold->from, test::withBody(test::answerTo(*hold, "200 OK"), test::kPeerSdp));
    EXPECT_TRUE(h.sipSwitch.receiveStarting("ACK "));
    test::settle();
    // After the 200 and the ACK, the display still says "Hold".
    EXPECT_EQ(h.text(handset::kStatus), "Hold");
    EXPECT_EQ(keys.holdKey()->text(), "UnHold");

    // RESUME: "UnHold", then "Connected" once the switch agrees.
    QTest::mouseClick(keys.holdKey(), Qt::LeftButton);
    auto resume = h.sipSwitch.receiveStarting("INVITE ");
    ASSERT_TRUE(resume);
    EXPECT_EQ(resume->text().find("0.0.0.0"), std::string::npos);
    EXPECT_TRUE(h.waitForText(handset::kStatus, "UnHold"));
    h.sipSwitch.send(resume->from,
                     test::withBody(test::answerTo(*resume, "200 OK"), test::kPeerSdp));
    EXPECT_TRUE(h.waitForText(handset::kStatus, "Connected"));
    EXPECT_EQ(keys.holdKey()->text(), "Hold");

    // Held when it ends: the next call starts with speech both ways and the shortcuts back.
    QTest::mouseClick(keys.holdKey(), Qt::LeftButton);
    EXPECT_TRUE(h.waitForText(handset::kStatus, "Hold"));
    QTest::mouseClick(h.window->control(handset::kCallEnd), Qt::LeftButton);
    EXPECT_TRUE(h.waitForText(handset::kStatus, "Call Disconnected"));
    EXPECT_TRUE(test::waitUntil([&] { return !keys.shown(); }));
    EXPECT_TRUE(h.window->control(handset::kPin)->isVisible());
    // A call that ended while held does not carry the hold into the engine's state for the next
    // call.
    EXPECT_FALSE(h.window->engine().snapshot().held);
    EXPECT_EQ(keys.holdKey()->text(), "Hold");
}

TEST_F(PhoneWindowCallTest, TheDisplaysDndMarkSwitchesDoNotDisturb) {
    ASSERT_TRUE(h.startRegistered());
    h.window->show();
    DndSwitch& dnd = h.window->dndSwitch();
    // The DND mark is visible once the window is shown.
    EXPECT_TRUE(dnd.isVisible());
    EXPECT_FALSE(dnd.isChecked());
    QTest::mouseClick(&dnd, Qt::LeftButton);
    EXPECT_TRUE(dnd.isChecked());
    EXPECT_TRUE(dnd.toolTip().contains("refused"));
    h.sipSwitch.send(h.phoneSip, test::incomingInvite("call-dnd"));
    // While Do Not Disturb is on, an incoming INVITE is answered with 486 Busy Here, and no call
    // starts.
    EXPECT_TRUE(h.sipSwitch.receiveStarting("SIP/2.0 486 Busy Here\r\n"));
    EXPECT_TRUE(test::waitUntil(
        [&] { return h.text(handset::kStatus).startsWith("Call rejected by DND "); }));
    EXPECT_EQ(h.callState(), CallState::Idle);
    QTest::mouseClick(&dnd, Qt::LeftButton);
    EXPECT_FALSE(dnd.isChecked());
}

}  // namespace
}  // namespace talvo
