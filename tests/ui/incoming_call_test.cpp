// The incoming-call dialog over a registered handset: accepting answers, rejecting (or the
// corner button) refuses, and a caller who gives up closes it without a refusal.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <mutex>

#include "engine/phone_engine.h"
#include "records/call_log_store.h"
#include "tests/support/sip_texts.h"
#include "tests/ui/support/ui_app.h"
#include "tests/ui/support/window_harness.h"
#include "ui/handset_layout.h"
#include "ui/incoming_call_prompt.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

// Each test gets its own harness, registered in SetUp; a failed registration stops the test before
// its body runs.
class IncomingCallTest : public ::testing::Test {
  protected:
    test::WindowHarness h;
    void SetUp() override { ASSERT_TRUE(h.startRegistered()); }

    // Null whenever no incoming-call dialog is showing, which is how the tests see that it has
    // closed.
    IncomingCallDialog* dialog() { return h.window->incomingCall().dialog(); }
    // Sends a call from 1002 and waits for its dialog.
    IncomingCallDialog* offer(const std::string& callId) {
        // The phone must answer the INVITE with 183 Session Progress before its dialog appears;
        // the dialog may still be null if the wait times out, so callers assert on it.
        h.sipSwitch.send(h.phoneSip, test::incomingInvite(callId));
        EXPECT_TRUE(h.sipSwitch.receiveStarting("SIP/2.0 183 Session Progress\r\n"));
        EXPECT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }));
        return dialog();
    }
    void click(int id) {
        // Buttons are found by object name "c" followed by the id, so click(2) presses the child
        // named "c2"; settle then runs the events the click queued.
        QTest::mouseClick(dialog()->findChild<QAbstractButton*>(QStringLiteral("c%1").arg(id)),
                          Qt::LeftButton);
        test::settle();
    }
    // localRing from the engine's snapshot tells whether the phone is ringing locally.
    bool ringing() { return h.window->engine().snapshot().localRing; }
    // The number of entries in the missed-call list of the call log.
    std::size_t missed() {
        return h.window->engine().callLog().loadList(CallLogKind::Missed).size();
    }
};

TEST_F(IncomingCallTest, TheDialogShowsTheCallerAndAcceptAnswers) {
    IncomingCallDialog* shown = offer("call-a");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->windowTitle(), "Incoming Call");
    EXPECT_EQ(shown->caption(), "Incoming Call From  1002");
    // The dialog carries the brand label, found by its object name.
    EXPECT_EQ(shown->findChild<QLabel*>("c1255")->text(), "TALVO PHONE");
    EXPECT_TRUE(h.waitForText(handset::kStatus, "Incoming Call 1002"));
    EXPECT_TRUE(ringing());

    // Button 1 accepts: the dialog closes and the ringing stops.
    click(1);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(ringing());
    auto ok = h.sipSwitch.receiveStarting("SIP/2.0 200 OK\r\n");
    ASSERT_TRUE(ok);
    // The 200 OK must answer an INVITE with CSeq 101, not some other request.
    EXPECT_NE(ok->text().find("CSeq: 101 INVITE"), std::string::npos);
    EXPECT_EQ(h.callState(), CallState::Connected);
    EXPECT_TRUE(h.waitForText(handset::kStatus, "Connected"));
}

TEST_F(IncomingCallTest, RejectAndTheCornerButtonRefuseTheCall) {
    std::size_t before = missed();
    // Button 2 and the corner button 1244 each get a new call with its own id ("call-2",
    // "call-1244"), and each must be refused with 486 Busy Here.
    for (int id : {2, 1244}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(offer("call-" + std::to_string(id)));
        click(id);
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_TRUE(h.sipSwitch.receiveStarting("SIP/2.0 486 Busy Here\r\n"));
        EXPECT_EQ(h.callState(), CallState::Idle);
        EXPECT_TRUE(h.waitForText(handset::kStatus, "Missed Call"));
    }
    // Each refused call is logged as missed, so the count rises by exactly two.
    EXPECT_EQ(missed(), before + 2);
}

TEST_F(IncomingCallTest, ACallerWhoGivesUpClosesTheDialogWithoutARefusal) {
    ASSERT_TRUE(offer("call-c"));
    // A CANCEL gets 200 OK, and the pending INVITE is then ended with 487 Request Terminated.
    h.sipSwitch.send(h.phoneSip, test::incomingCancel("call-c"));
    EXPECT_TRUE(h.sipSwitch.receiveStarting("SIP/2.0 200 OK\r\n"));
    EXPECT_TRUE(h.sipSwitch.receiveStarting("SIP/2.0 487 Request Terminated\r\n"));
    EXPECT_TRUE(test::waitUntil([&] { return dialog() == nullptr; }));
    EXPECT_TRUE(h.waitForText(handset::kStatus, "Missed Call"));
    // No 486 may follow within 300 ms: the phone must not also refuse a call the caller has
    // already cancelled.
    EXPECT_FALSE(h.sipSwitch.receiveStarting("SIP/2.0 486", 300ms));
    // A cancelled call counts as missed once.
    EXPECT_EQ(missed(), 1u);
    EXPECT_FALSE(ringing());
}

TEST_F(IncomingCallTest, CallOnTheHandsetAnswersAWaitingCallToo) {
    ASSERT_TRUE(offer("call-d"));
    // Pressing the handset's Call key while the dialog is up answers with 200 OK, just as Accept
    // does.
    QTest::mouseClick(h.window->control(handset::kCall), Qt::LeftButton);
    EXPECT_TRUE(h.sipSwitch.receiveStarting("SIP/2.0 200 OK\r\n"));
    EXPECT_EQ(h.callState(), CallState::Connected);
}

}  // namespace
}  // namespace talvo
