// The handset's call keys: keypad digits, CALL and CALL END by call state, and the recently
// dialed numbers behind the dial box.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QTest>
#include <mutex>

#include "engine/dialed_numbers.h"
#include "engine/phone_engine.h"
#include "tests/ui/support/ui_app.h"
#include "tests/ui/support/window_harness.h"
#include "ui/call_keys.h"
#include "ui/handset_layout.h"

namespace talvo {
namespace {

using test::WindowHarness;

constexpr int kStatus = handset::kStatus;

class CallKeysTest : public ::testing::Test {
  protected:
    WindowHarness h;
    void SetUp() override { h.initialiseOffline(); }

    PhoneEngine& engine() { return h.window->engine(); }
    void click(int id) {
        QTest::mouseClick(h.window->control(id), Qt::LeftButton);
        test::settle();
    }
    void clickKeys(const char* keys) {
        static const std::map<char, int> ids = {{'1', 1008}, {'2', 1010}, {'3', 1011}, {'4', 1012},
                                                {'5', 1013}, {'6', 1014}, {'7', 1015}, {'8', 1016},
                                                {'9', 1017}, {'*', 1018}, {'0', 1019}, {'#', 1020}};
        for (const char* k = keys; *k; ++k) click(ids.at(*k));
    }
    // An engine that can send (its sockets are simply not open) and is in `state`.
    void putInState(int state, bool registered = true) {
        std::lock_guard<std::recursive_mutex> guard(engine().lock());
        engine().socketsReady = true;
        engine().registered = registered;
        engine().callState = state;
    }
    QString dialString() const { return h.window->dialBox().currentText(); }
};

TEST_F(CallKeysTest, KeypadAppendsEveryKeyWithItsToneAndSendsEventsOnlyWhileMediaRuns) {
    clickKeys("12*#0");
    EXPECT_EQ(dialString(), "12*#0");
    EXPECT_EQ(h.media.tones.played, (std::vector<int>{208, 214, 212, 209, 215}));
    EXPECT_TRUE(h.media.dtmf.events.empty());

    {
        std::lock_guard<std::recursive_mutex> guard(engine().lock());
        engine().mediaActive = true;
    }
    clickKeys("9*#0");
    EXPECT_EQ(dialString(), "12*#09*#0");
    EXPECT_EQ(h.media.dtmf.events, (std::vector<int>{9, 10, 11, 0}));
}

TEST_F(CallKeysTest, TypedTextAndKeypadShareOneDialString) {
    h.window->dialBox().setEditText("55");
    clickKeys("7");
    EXPECT_EQ(dialString(), "557");
}

TEST_F(CallKeysTest, CallDialsFromIdleRecordsTheNumberAndPlaysTheDialTone) {
    putInState(kCallIdle);
    h.window->dialBox().setEditText("1002");
    click(handset::kCall);
    EXPECT_EQ(h.callState(), kCallCalling);
    EXPECT_TRUE(h.waitForText(kStatus, "Calling...1002"));
    EXPECT_EQ(h.text(handset::kDuration), "00:00");
    EXPECT_EQ(h.media.tones.played, std::vector<int>{202});
    EXPECT_EQ(h.fileText(kDialedNumberFile), "1002\r\n");
    EXPECT_EQ(dialString(), "1002");  // kept after dialling
}

TEST_F(CallKeysTest, CallWithAnEmptyDialStringDoesNothing) {
    putInState(kCallIdle);
    click(handset::kCall);
    EXPECT_EQ(h.callState(), kCallIdle);
    EXPECT_TRUE(h.media.tones.played.empty());
    EXPECT_EQ(h.fileText(kDialedNumberFile), "<missing>");
}

TEST_F(CallKeysTest, CallBeforeRegistrationEndsNothingAndDialsNothing) {
    putInState(kCallNone, false);
    h.window->dialBox().setEditText("1002");
    click(handset::kCall);
    EXPECT_EQ(h.callState(), kCallNone);
    EXPECT_TRUE(h.media.tones.played.empty());
}

TEST_F(CallKeysTest, CallDuringACallEndsItWithTheHangUpTone) {
    for (int state : {kCallCalling, kCallRinging, kCallProgressing, kCallConnected}) {
        SCOPED_TRACE(state);
        h.media.tones.played.clear();
        putInState(state);
        h.window->dialBox().setEditText("1002");
        click(handset::kCall);
        EXPECT_EQ(h.callState(), kCallIdle);
        EXPECT_EQ(h.media.tones.played, std::vector<int>{206});
    }
}

TEST_F(CallKeysTest, CallAnswersAWaitingCall) {
    putInState(kCallIncoming);
    {
        std::lock_guard<std::recursive_mutex> guard(engine().lock());
        engine().storedInvite =
            "INVITE sip:1001@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060\r\n"
            "From: <sip:1002@127.0.0.1>;tag=a\r\nTo: <sip:1001@127.0.0.1>\r\n"
            "Call-ID: c1\r\nCSeq: 1 INVITE\r\n\r\n";
    }
    h.window->dialBox().setEditText("1003");
    click(handset::kCall);
    EXPECT_EQ(h.callState(), kCallConnected);
    EXPECT_TRUE(h.media.tones.played.empty());
    EXPECT_EQ(h.fileText(kDialedNumberFile), "<missing>");
}

TEST_F(CallKeysTest, CallEndActsOnlyDuringACall) {
    putInState(kCallIdle);
    click(handset::kCallEnd);
    EXPECT_TRUE(h.media.tones.played.empty());
    putInState(kCallCalling);
    click(handset::kCallEnd);
    EXPECT_EQ(h.callState(), kCallIdle);
    EXPECT_EQ(h.media.tones.played, std::vector<int>{206});
    EXPECT_TRUE(h.waitForText(kStatus, "Call Disconnected"));
}

TEST_F(CallKeysTest, EnterActsAsCallAndEscapeDoesNothing) {
    putInState(kCallIdle);
    h.window->show();
    h.window->dialBox().setEditText("1002");
    QTest::keyClick(&h.window->dialBox(), Qt::Key_Escape);
    EXPECT_TRUE(h.window->isVisible());
    EXPECT_EQ(h.callState(), kCallIdle);
    QTest::keyClick(&h.window->dialBox(), Qt::Key_Return);
    test::settle();
    EXPECT_EQ(h.callState(), kCallCalling);
    EXPECT_EQ(h.media.tones.played, std::vector<int>{202});
    EXPECT_EQ(h.window->dialBox().count(), 1);
}

TEST_F(CallKeysTest, DiallingTheSameNumberTwiceListsAndSavesItOnce) {
    putInState(kCallIdle);
    h.window->dialBox().setEditText("1002");
    click(handset::kCall);
    ASSERT_EQ(h.fileText(kDialedNumberFile), "1002\r\n");
    ASSERT_TRUE(h.files.remove(kDialedNumberFile));

    putInState(kCallIdle);
    click(handset::kCall);
    EXPECT_EQ(h.callState(), kCallCalling);
    EXPECT_EQ(h.window->dialBox().count(), 1);
    EXPECT_EQ(h.fileText(kDialedNumberFile), "<missing>");  // not written again
}

TEST_F(CallKeysTest, ANumberStartingWithPlusStaysListedButEndsTheSavedList) {
    for (const char* number : {"111", "+8801", "222"}) {
        putInState(kCallIdle);
        h.window->dialBox().setEditText(number);
        click(handset::kCall);
    }
    EXPECT_EQ(h.window->dialBox().count(), 3);
    EXPECT_EQ(h.window->dialBox().itemText(1), "+8801");
    EXPECT_EQ(h.fileText(kDialedNumberFile), "111\r\n");
}

TEST(CallKeysStartTest, SavedNumbersFillTheDialBoxInOrder) {
    WindowHarness h;
    std::string saved = "100\r\n200\r\n300\r\n";
    h.files.replaceWhole(kDialedNumberFile, saved.data(), saved.size());
    h.initialiseOffline();
    ASSERT_EQ(h.window->dialBox().count(), 3);
    EXPECT_EQ(h.window->dialBox().itemText(0), "100");
    EXPECT_EQ(h.window->dialBox().itemText(2), "300");
    EXPECT_EQ(h.window->dialBox().currentText(), "");
}

}  // namespace
}  // namespace talvo
