// The handset's call keys: keypad digits, CALL and CALL END by call state, and the recently
// dialed numbers behind the dial box.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QTest>

#include "engine/dialed_numbers.h"
#include "engine/phone_engine.h"
#include "tests/support/sip_texts.h"
#include "tests/ui/support/ui_app.h"
#include "tests/ui/support/window_harness.h"
#include "ui/call_keys.h"
#include "ui/handset_layout.h"

namespace talvo {
namespace {

using test::WindowHarness;

// Drives the handset's call keys on a registered WindowHarness whose fake SIP switch answers the
// phone's INVITE as each test needs. Keypad clicks append to the dial box text and play a tone,
// and they send DTMF events only while a connected call's media runs. CALL dials, ends or answers
// depending on the call state, and CALL END acts only during a call. Each dial records the number
// in the dial box list and in the dialed-number file. Every click lets the event loop settle
// before the test checks, and callIn first hangs up so that each case starts from Idle.
constexpr int kStatus = handset::kStatus;

// A registered handset whose switch the test plays.
class CallKeysTest : public ::testing::Test {
  protected:
    WindowHarness h;
    // A failed registration aborts the test before its body runs.
    void SetUp() override { ASSERT_TRUE(h.startRegistered()); }

    PhoneEngine& engine() { return h.window->engine(); }
    void click(int id) {
        QTest::mouseClick(h.window->control(id), Qt::LeftButton);
        test::settle();
    }
    void clickKeys(const char* keys) {
        // These are the keypad control ids by character. ids.at throws for any other character.
        static const std::map<char, int> ids = {{'1', 1008}, {'2', 1010}, {'3', 1011}, {'4', 1012},
                                                {'5', 1013}, {'6', 1014}, {'7', 1015}, {'8', 1016},
                                                {'9', 1017}, {'*', 1018}, {'0', 1019}, {'#', 1020}};
        for (const char* k = keys; *k; ++k) click(ids.at(*k));
    }
    // No call: the call in progress, if any, ends.
    void idle() {
        engine().hangUp();
        // The helper polls until the window reads Idle. Its ASSERT ends only this helper, so
        // callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(test::waitUntil([&] { return h.callState() == CallState::Idle; }));
    }
    // A call to 1002 that the switch has taken to `state` (Calling, Ringing, Progressing or
    // Connected, the last with the peer's session, so its media runs).
    void callIn(CallState state) {
        ASSERT_NO_FATAL_FAILURE(idle());
        ASSERT_EQ(engine().dial("1002"), DialResult::Sent);
        // The switch must see the phone's INVITE. The reply depends on the wanted state, and for
        // Calling no reply is sent at all.
        auto invite = h.sipSwitch.receiveStarting("INVITE ");
        ASSERT_TRUE(invite);
        if (state == CallState::Ringing)
            h.sipSwitch.send(invite->from, test::answerTo(*invite, "180 Ringing", "\r\n"));
        if (state == CallState::Progressing)
            h.sipSwitch.send(invite->from, test::answerTo(*invite, "183 Session Progress", "\r\n"));
        // The 200 OK carries the peer's SDP, which is what starts the call's media.
        if (state == CallState::Connected)
            h.sipSwitch.send(invite->from,
                             test::withBody(test::answerTo(*invite, "200 OK"), test::kPeerSdp));
        ASSERT_TRUE(test::waitUntil([&] { return h.callState() == state; }));
    }
    QString dialString() const { return h.window->dialBox().currentText(); }
};

TEST_F(CallKeysTest, KeypadAppendsEveryKeyWithItsToneAndSendsEventsOnlyWhileMediaRuns) {
    // Each key plays its own tone in click order. Without a call, no DTMF event is sent.
    clickKeys("12*#0");
    EXPECT_EQ(dialString(), "12*#0");
    EXPECT_EQ(h.media.tones.played, (std::vector<int>{208, 214, 212, 209, 215}));
    EXPECT_TRUE(h.media.dtmf.events.empty());

    ASSERT_NO_FATAL_FAILURE(callIn(CallState::Connected));
    // During the connected call the digits still append to the text. The events come out as 9, 10,
    // 11 and 0 for 9, *, # and 0.
    clickKeys("9*#0");
    EXPECT_EQ(dialString(), "12*#09*#0");
    EXPECT_EQ(h.media.dtmf.events, (std::vector<int>{9, 10, 11, 0}));
}

TEST_F(CallKeysTest, TypedTextAndKeypadShareOneDialString) {
    // Typed text and keypad digits form one string: "55" plus the key 7 gives "557".
    h.window->dialBox().setEditText("55");
    clickKeys("7");
    EXPECT_EQ(dialString(), "557");
}

TEST_F(CallKeysTest, CallDialsFromIdleRecordsTheNumberAndPlaysTheDialTone) {
    h.window->dialBox().setEditText("1002");
    click(handset::kCall);
    EXPECT_EQ(h.callState(), CallState::Calling);
    EXPECT_TRUE(h.waitForText(kStatus, "Calling...1002"));
    EXPECT_EQ(h.text(handset::kDuration), "00:00");
    EXPECT_EQ(h.media.tones.played, std::vector<int>{202});
    // The number is saved with a CRLF line end.
    EXPECT_EQ(h.fileText(kDialedNumberFile), "1002\r\n");
    EXPECT_EQ(dialString(), "1002");  // kept after dialling
}

TEST_F(CallKeysTest, CallWithAnEmptyDialStringDoesNothing) {
    click(handset::kCall);
    EXPECT_EQ(h.callState(), CallState::Idle);
    EXPECT_TRUE(h.media.tones.played.empty());
    EXPECT_EQ(h.fileText(kDialedNumberFile), "<missing>");
}

TEST(CallKeysOfflineTest, CallBeforeRegistrationEndsNothingAndDialsNothing) {
    WindowHarness h;
    h.initialiseOffline();
    h.window->dialBox().setEditText("1002");
    QTest::mouseClick(h.window->control(handset::kCall), Qt::LeftButton);
    test::settle();
    // Before registration the state is None rather than Idle, and CALL does nothing.
    EXPECT_EQ(h.callState(), CallState::None);
    EXPECT_TRUE(h.media.tones.played.empty());
}

TEST_F(CallKeysTest, CallDuringACallEndsItWithTheHangUpTone) {
    for (CallState state :
         {CallState::Calling, CallState::Ringing, CallState::Progressing, CallState::Connected}) {
        SCOPED_TRACE(callStateName(state));
        ASSERT_NO_FATAL_FAILURE(callIn(state));
        // The tones are cleared so that only this click's tones are counted.
        h.media.tones.played.clear();
        h.window->dialBox().setEditText("1002");
        click(handset::kCall);
        EXPECT_EQ(h.callState(), CallState::Idle);
        EXPECT_EQ(h.media.tones.played, std::vector<int>{206});
    }
}

TEST_F(CallKeysTest, CallAnswersAWaitingCall) {
    // An incoming INVITE puts the handset into the Incoming state.
    h.sipSwitch.send(h.phoneSip, test::incomingInvite("c1"));
    ASSERT_TRUE(test::waitUntil([&] { return h.callState() == CallState::Incoming; }));
    h.media.tones.played.clear();
    h.window->dialBox().setEditText("1003");
    click(handset::kCall);
    EXPECT_EQ(h.callState(), CallState::Connected);
    EXPECT_TRUE(h.media.tones.played.empty());
    // Answering plays no tone and records nothing, even though the dial box holds a number.
    EXPECT_EQ(h.fileText(kDialedNumberFile), "<missing>");
}

TEST_F(CallKeysTest, CallEndActsOnlyDuringACall) {
    // Without a call, CALL END plays nothing.
    click(handset::kCallEnd);
    EXPECT_TRUE(h.media.tones.played.empty());
    ASSERT_NO_FATAL_FAILURE(callIn(CallState::Calling));
    click(handset::kCallEnd);
    EXPECT_EQ(h.callState(), CallState::Idle);
    EXPECT_EQ(h.media.tones.played, std::vector<int>{206});
    EXPECT_TRUE(h.waitForText(kStatus, "Call Disconnected"));
}

TEST_F(CallKeysTest, EnterActsAsCallAndEscapeDoesNothing) {
    h.window->show();
    h.window->dialBox().setEditText("1002");
    // Escape in the dial box neither closes the window nor dials.
    QTest::keyClick(&h.window->dialBox(), Qt::Key_Escape);
    EXPECT_TRUE(h.window->isVisible());
    EXPECT_EQ(h.callState(), CallState::Idle);
    QTest::keyClick(&h.window->dialBox(), Qt::Key_Return);
    test::settle();
    EXPECT_EQ(h.callState(), CallState::Calling);
    EXPECT_EQ(h.media.tones.played, std::vector<int>{202});
    // The number dialed with Return appears once in the dial box list.
    EXPECT_EQ(h.window->dialBox().count(), 1);
}

TEST_F(CallKeysTest, DiallingTheSameNumberTwiceListsAndSavesItOnce) {
    h.window->dialBox().setEditText("1002");
    click(handset::kCall);
    ASSERT_EQ(h.fileText(kDialedNumberFile), "1002\r\n");
    // The file is removed so the test can see whether the second dial writes it again.
    ASSERT_TRUE(h.files.remove(kDialedNumberFile));

    ASSERT_NO_FATAL_FAILURE(idle());
    // The dial box still holds the number kept after the first dial, so CALL redials it.
    click(handset::kCall);
    EXPECT_EQ(h.callState(), CallState::Calling);
    EXPECT_EQ(h.window->dialBox().count(), 1);
    EXPECT_EQ(h.fileText(kDialedNumberFile), "<missing>");  // not written again
}

TEST_F(CallKeysTest, ANumberStartingWithPlusStaysListedButEndsTheSavedList) {
    for (const char* number : {"111", "+8801", "222"}) {
        ASSERT_NO_FATAL_FAILURE(idle());
        h.window->dialBox().setEditText(number);
        click(handset::kCall);
    }
    // All three numbers are listed. The saved file, however, stops before the number starting with
    // '+', so the number after it is not saved either.
    EXPECT_EQ(h.window->dialBox().count(), 3);
    EXPECT_EQ(h.window->dialBox().itemText(1), "+8801");
    EXPECT_EQ(h.fileText(kDialedNumberFile), "111\r\n");
}

TEST(CallKeysStartTest, SavedNumbersFillTheDialBoxInOrder) {
    WindowHarness h;
    std::string saved = "100\r\n200\r\n300\r\n";
    // The file is seeded before initialiseOffline so that the window reads it at start.
    h.files.replaceWhole(kDialedNumberFile, saved.data(), saved.size());
    h.initialiseOffline();
    ASSERT_EQ(h.window->dialBox().count(), 3);
    EXPECT_EQ(h.window->dialBox().itemText(0), "100");
    EXPECT_EQ(h.window->dialBox().itemText(2), "300");
    EXPECT_EQ(h.window->dialBox().currentText(), "");
}

}  // namespace
}  // namespace talvo
