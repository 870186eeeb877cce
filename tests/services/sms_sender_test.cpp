// The three sender slots: their tries, the results that complete them (a recipient that
// contains the result's number included), late results, and the log records they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/sms_messages.h"
#include "services/sms_sender.h"
#include "tests/support/other_user.h"
#include "tests/support/temp_dir.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

// Fixture around one SmsSender whose hooks record each request sent, each outcome shown and each
// log change. Sends and retries arrive while the test waits, so the hooks lock mutex and notify
// changed.
class SmsSenderTest : public ::testing::Test {
  protected:
    test::TempDir home;
    RecordFiles files{home.prefix()};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<std::string> outcomes;
    int logChanges = 0;
    // Held by pointer so SetUp can build the sender once the hooks exist.
    std::unique_ptr<SmsSender> sender;

    void SetUp() override {
        SmsSender::Hooks hooks;
        hooks.send = [this](const std::vector<std::uint8_t>& request) {
            std::lock_guard<std::mutex> guard(mutex);
            sent.push_back(request);
            changed.notify_all();
        };
        hooks.showOutcome = [this](const std::string& text) {
            std::lock_guard<std::mutex> guard(mutex);
            outcomes.push_back(text);
            changed.notify_all();
        };
        hooks.logChanged = [this] {
            std::lock_guard<std::mutex> guard(mutex);
            ++logChanges;
        };
        // Tries 100 ms apart instead of 3 s.
        sender = std::make_unique<SmsSender>(SmsLogStore(files), std::move(hooks), 100ms);
    }
    // Stops the sender while the fixture's fields that the hooks write are still alive.
    void TearDown() override { sender->stop(); }

    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 3s) {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns true as soon as done holds under the lock, or false after the timeout; done
        // reads the fixture's fields under that same lock.
        return changed.wait_for(lock, timeout, done);
    }
    // The same datagram form as the messages tests build: code, then one attribute with a one-byte
    // length, so numbers stay under 256. onResult runs on the test's own thread.
    void result(int code, const std::string& number) {
        std::vector<std::uint8_t> bytes = {
            static_cast<std::uint8_t>(code >> 8),    static_cast<std::uint8_t>(code), 0x01, 0x02, 0,
            static_cast<std::uint8_t>(number.size())};
        bytes.insert(bytes.end(), number.begin(), number.end());
        sender->onResult(bytes.data(), bytes.size());
    }
    // A fresh store over the same files, so only what reached disk is seen.
    std::vector<SmsLogRow> log() { return SmsLogStore(files).listSms(); }
};

TEST_F(SmsSenderTest, ResultCompletesEverySlotWhoseRecipientContainsItsNumber) {
    ASSERT_TRUE(sender->start(1, "01712345678", "one", "1001", "8801"));
    ASSERT_TRUE(sender->start(2, "+8801712345678", "two", "1001", "8801"));
    ASSERT_TRUE(sender->start(3, "01899999999", "three", "1001", "8801"));
    ASSERT_TRUE(waitUntil([&] { return sent.size() >= 3; }));
    // "01712345678" equals slot 1's recipient and lies inside slot 2's "+8801712345678", but not
    // inside slot 3's. Each completed slot shows its own outcome, naming the result's number, and
    // logs a record.
    result(0x0401, "01712345678");
    EXPECT_FALSE(sender->busy(1));
    EXPECT_FALSE(sender->busy(2));
    EXPECT_TRUE(sender->busy(3));
    {
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_EQ(outcomes,
                  (std::vector<std::string>{"SMS Sent to 01712345678", "SMS Sent to 01712345678"}));
        EXPECT_EQ(logChanges, 2);
    }
    auto rows = log();
    ASSERT_EQ(rows.size(), 2u);
    // Slot 2's record keeps the slot's own recipient, not the number in the result.
    EXPECT_EQ(rows[0].entry.number, "+8801712345678");  // newest first
    EXPECT_EQ(rows[0].entry.status, "Successfull");
    EXPECT_FALSE(rows[0].failed);
    EXPECT_EQ(rows[1].entry.text, "one");
}

TEST_F(SmsSenderTest, UnansweredRequestIsTriedThreeTimesThenReportedAndNotLogged) {
    ASSERT_TRUE(sender->start(1, "0171", "hello", "1001", "8801"));
    // With 100 ms between tries, the three sends and the no-response outcome arrive well within
    // the 3 s wait.
    ASSERT_TRUE(waitUntil([&] { return !outcomes.empty(); }));
    {
        std::lock_guard<std::mutex> guard(mutex);
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0], sent[2]) << "the same request every time";
        EXPECT_EQ(sent[0], buildSmsRequest("1001", "8801", "0171", "hello"));
        EXPECT_EQ(outcomes[0], "No response from server. SMS sent failed to 0171");
    }
    // A result after the last try finds the slot free.
    result(0x0401, "0171");
    // A result arriving after the last try shows nothing and logs nothing.
    EXPECT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(log().empty());
    // The slot can be used again.
    EXPECT_TRUE(sender->start(1, "0172", "again", "1001", "8801"));
}

TEST_F(SmsSenderTest, BusySlotsEmptyInputsAndStrayResultsChangeNothing) {
    // An empty number, an empty text and slot 4 are each refused; the slots are 1 to 3.
    EXPECT_FALSE(sender->start(1, "", "text", "1001", "8801"));
    EXPECT_FALSE(sender->start(1, "0171", "", "1001", "8801"));
    EXPECT_FALSE(sender->start(4, "0171", "text", "1001", "8801"));
    ASSERT_TRUE(sender->start(1, "0171", "text", "1001", "8801"));
    // A busy slot refuses a second message.
    EXPECT_FALSE(sender->start(1, "0172", "other", "1001", "8801"));
    result(0x0401, "0999");  // another number
    result(0x0401, "");      // no number matches nothing
    std::vector<std::uint8_t> codeOnly = {0x04, 0x01};
    sender->onResult(codeOnly.data(), codeOnly.size());
    // Neither a result for another number, one with an empty number, nor one holding only a code
    // frees the slot.
    EXPECT_TRUE(sender->busy(1));
    // A 0x0402 result for the slot's number frees it and logs the record as "Failed".
    result(0x0402, "0171");
    EXPECT_FALSE(sender->busy(1));
    auto rows = log();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].entry.status, "Failed");
    EXPECT_TRUE(rows[0].failed);
}

SmsStart started(int slot) {
    return {SmsStart::Outcome::Started, slot};
}
SmsStart allBusy() {
    return {SmsStart::Outcome::AllSlotsBusy, 0};
}
// A default SmsStart is what bad input gets, which differs from AllSlotsBusy.
SmsStart refused() {
    return {};
}

// Each message takes a free sender; with all three waiting for their answers, a fourth is
// refused as such (for the front end to say so), and a sender freed by its result serves again.
TEST_F(SmsSenderTest, EachMessageTakesAFreeSenderAndNoneIsDroppedSilently) {
    EXPECT_EQ(sender->startInFreeSlot("0171", "one", "1001", "8801"), started(1));
    EXPECT_EQ(sender->startInFreeSlot("0172", "two", "1001", "8801"), started(2));
    EXPECT_EQ(sender->startInFreeSlot("0173", "three", "1001", "8801"), started(3));
    // With all three slots waiting for answers, the fourth message gets AllSlotsBusy, not a
    // refusal.
    EXPECT_EQ(sender->startInFreeSlot("0174", "four", "1001", "8801"), allBusy());
    ASSERT_TRUE(waitUntil([&] { return sent.size() >= 3; }));
    result(0x0401, "0172");
    // The result for "0172" freed slot 2, the only free one, and the next message takes it.
    EXPECT_EQ(sender->startInFreeSlot("0174", "four", "1001", "8801"), started(2));
    ASSERT_TRUE(waitUntil([&] {
        return std::count(sent.begin(), sent.end(),
                          buildSmsRequest("1001", "8801", "0174", "four")) >= 1;
    }));
    EXPECT_EQ(sender->startInFreeSlot("", "text", "1001", "8801"), refused());
}

// A text longer than a message carries (and the log keeps) is refused before anything is sent.
TEST_F(SmsSenderTest, ATextTooLongForAMessageIsRefused) {
    EXPECT_EQ(sender->startInFreeSlot("0171", std::string(kSmsTextMax + 1, 'a'), "1001", "8801"),
              refused());
    // 20 000 bytes are refused through start too, not only through startInFreeSlot.
    EXPECT_FALSE(sender->start(1, "0171", std::string(20000, '\xE9'), "1001", "8801"));
    EXPECT_EQ(sender->startInFreeSlot(std::string(kSmsNumberMax + 1, '1'), "hi", "1001", "8801"),
              refused());
    // Waits longer than one retry interval, so a send from any refused message would have shown
    // up.
    std::this_thread::sleep_for(150ms);
    {
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_TRUE(sent.empty());
    }
    // A text of exactly kSmsTextMax bytes is accepted.
    EXPECT_EQ(sender->startInFreeSlot("0171", std::string(kSmsTextMax, 'a'), "1001", "8801"),
              started(1));
    // The refusal gives the byte count and the limit, and says why letters outside English reach
    // the limit sooner.
    EXPECT_EQ(smsRefusal("0171", std::string(65536, 'a')),
              "The message is too long to send: 65536 bytes, at most 1023 (fewer letters outside "
              "English, which take two or three bytes each).");
}

// A result names a whole number: part of one ("7") answers nobody.
TEST_F(SmsSenderTest, AResultAnswersTheWholeNumberOnly) {
    ASSERT_TRUE(sender->start(1, "0171", "one", "1001", "8801"));
    ASSERT_TRUE(sender->start(2, "0177", "two", "1001", "8801"));
    ASSERT_TRUE(sender->start(3, "+8801712345678", "three", "1001", "8801"));
    // "7" lies inside "0171" and "0177", and "345678" ends slot 3's recipient, yet neither answers
    // any slot.
    result(0x0401, "7");
    result(0x0401, "345678");  // the end of a number, not the number without its country code
    EXPECT_TRUE(sender->busy(1));
    EXPECT_TRUE(sender->busy(2));
    EXPECT_TRUE(sender->busy(3));
    result(0x0401, "0177");
    EXPECT_TRUE(sender->busy(1));
    EXPECT_FALSE(sender->busy(2));
    // "01712345678", the whole number after slot 3's "+880", frees slot 3, while slot 1's "0171",
    // which it begins with, stays busy.
    result(0x0401, "01712345678");
    EXPECT_FALSE(sender->busy(3));
    EXPECT_TRUE(sender->busy(1));
}

// The message went; the log that cannot take its record is said, and keeps its records.
TEST_F(SmsSenderTest, ALogThatCannotBeReadIsReportedNotReplaced) {
    // A record is written before the log is taken away, so that it can be checked afterwards.
    ASSERT_TRUE(SmsLogStore(files).logSms({"1:0:0, 2012-1-1", "0199", "old", "Successfull"}));
    // The home goes to the phone user and the log file is made foreign, so reading it as that user
    // fails with EACCES, as the expected outcome shows.
    test::giveToPhoneUser(home.path());
    test::makeForeign(files.pathOf(kSmsLogFile));
    {
        // Only the start and the result run as the phone user; leaving the block ends that.
        test::AsPhoneUser phoneUser;
        ASSERT_TRUE(sender->start(1, "0171", "hello", "1001", "8801"));
        result(0x0401, "0171");
    }
    std::lock_guard<std::mutex> guard(mutex);
    // The read error is shown first and the sent outcome after it. logChanged is never called, and
    // the old record stays as it was.
    EXPECT_EQ(outcomes, (std::vector<std::string>{"Unable to read " + files.pathOf(kSmsLogFile) +
                                                      ": " + std::strerror(EACCES),
                                                  "SMS Sent to 0171"}));
    EXPECT_EQ(logChanges, 0);
    auto rows = log();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].entry.text, "old");
}

}  // namespace
}  // namespace talvo
