/*
 * Runs up to three SMS sends at once, each in a slot with its own thread. start and
 * startInFreeSlot fill a slot under mutex_, and launch spawns run(), which sends the request and
 * waits tryInterval_ on wake_, up to kTries times. onResult matches a result's destination against
 * each running slot's number, closes the slot, logs it and wakes the waiting thread. stop sets
 * stopping_, wakes every thread and joins them. mutex_ guards slots_ and stopping_; the hooks are
 * called outside it.
 */
#include "services/sms_sender.h"

#include <cerrno>
#include <ctime>

#include "services/sms_messages.h"

namespace talvo {
namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Only ASCII letters are folded; digits and '+' must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// "+880" or "00880": a country's calling code in international form, and nothing else.
bool isInternationalPrefix(std::string_view prefix) {
    std::size_t plus = prefix.starts_with('+') ? 1 : prefix.starts_with("00") ? 2 : 0;
    std::string_view code = prefix.substr(plus);
    // "+880" and "00880" pass; "+8801" (four digits), "+" and "880" fail.
    return plus > 0 && !code.empty() && code.size() <= 3 &&
           code.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether a result naming `destination` answers the message to `recipient`: the same number,
// or the recipient is the destination with an international prefix before it (01712345678
// for +8801712345678). A part of a number ("7") answers nothing.
bool answers(std::string_view recipient, std::string_view destination) {
    if (destination.empty()) return false;
    if (equalsNoCase(recipient, destination)) return true;
    // A recipient of "+8801712345678" with destination "1712345678" leaves "+880", which answers;
    // a destination of "7" leaves "+880171234567", which does not.
    return recipient.size() > destination.size() &&
           equalsNoCase(recipient.substr(recipient.size() - destination.size()), destination) &&
           isInternationalPrefix(recipient.substr(0, recipient.size() - destination.size()));
}

}  // namespace

SmsSender::SmsSender(SmsLogStore log, Hooks hooks, std::chrono::milliseconds tryInterval)
    : log_(std::move(log)), hooks_(std::move(hooks)), tryInterval_(tryInterval) {}

SmsSender::~SmsSender() {
    // Joining here keeps any sender thread from outliving the object it uses.
    stop();
}

bool SmsSender::busy(int slot) const {
    std::lock_guard<std::mutex> guard(mutex_);
    // A slot out of range reports not busy.
    return slot >= 1 && slot <= kSlots && slots_[static_cast<std::size_t>(slot - 1)].running;
}

bool SmsSender::start(int slot, std::string_view number, std::string_view text,
                      std::string_view userName, std::string_view callerId) {
    if (number.empty() || text.empty() || slot < 1 || slot > kSlots) return false;
    if (smsRefusal(number, text)) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& s = slots_[static_cast<std::size_t>(slot - 1)];
    // Refusing once stopping_ is set means no thread starts after stop() has joined the slots.
    if (s.running || stopping_) return false;
    // The record is reset so a status or time from the slot's previous message does not carry
    // over.
    s.record = SmsLogEntry{};
    s.record.number = std::string(number);
    s.record.text = std::string(text);
    // The request is built once and resent unchanged on each try.
    s.request = buildSmsRequest(userName, callerId, number, text);
    launch(slot - 1, lock);
    return true;
}

SmsStart SmsSender::startInFreeSlot(std::string_view number, std::string_view text,
                                    std::string_view userName, std::string_view callerId) {
    if (number.empty() || text.empty() || smsRefusal(number, text)) return {};
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) return {};
    for (int index = 0; index < kSlots; ++index) {
        Slot& s = slots_[static_cast<std::size_t>(index)];
        if (s.running) continue;
        s.record = SmsLogEntry{};
        s.record.number = std::string(number);
        s.record.text = std::string(text);
        s.request = buildSmsRequest(userName, callerId, number, text);
        launch(index, lock);
        return {SmsStart::Outcome::Started, index + 1};
    }
    // Slot 0 goes with AllSlotsBusy, since no slot was taken.
    return {SmsStart::Outcome::AllSlotsBusy, 0};
}

void SmsSender::launch(int index, std::unique_lock<std::mutex>& lock) {
    Slot& s = slots_[static_cast<std::size_t>(index)];
    // Marking the slot running before the lock is released for the join keeps another start from
    // claiming it.
    s.running = true;
    // A slot freed by its result or its last try may still have its thread ending; it is
    // joined outside the lock, which that thread may need to finish.
    std::thread finished = std::move(s.thread);
    lock.unlock();
    if (finished.joinable()) finished.join();
    lock.lock();
    // The thread is created under the lock, so run() blocks on mutex_ until the caller releases
    // it.
    s.thread = std::thread([this, index] { run(index); });
}

void SmsSender::run(int index) {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& s = slots_[static_cast<std::size_t>(index)];
    for (int tries = kTries; tries > 0; --tries) {
        // A copy taken under the lock is sent without it, so a slow send hook does not hold up
        // other slots or onResult.
        std::vector<std::uint8_t> request = s.request;
        lock.unlock();
        hooks_.send(request);
        lock.lock();
        // The predicate handles spurious wakeups. With the 3 s default, sends happen at 0, 3 and 6
        // s, and the slot gives up at 9 s.
        wake_.wait_for(lock, tryInterval_, [&] { return !s.running || stopping_; });
        // Returning here reports nothing: onResult has already reported, or the program is
        // stopping.
        if (!s.running || stopping_) return;
    }
    // The thread stays joinable after this, until the next launch on this slot or stop() joins it.
    s.running = false;
    // The number is copied before unlocking because the slot may be reused at once.
    std::string number = s.record.number;
    lock.unlock();
    hooks_.showOutcome("No response from server. SMS sent failed to " + number);
}

void SmsSender::onResult(const std::uint8_t* data, std::size_t length) {
    auto result = readSmsResult(data, length);
    // A result without a destination cannot be matched to any slot.
    if (!result || !result->destination || result->destination->empty()) return;
    std::string text = smsResultText(*result);
    // One result closes every running slot whose number it answers.
    for (Slot& s : slots_) {
        SmsLogEntry record;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (!s.running || !answers(s.record.number, *result->destination)) continue;
            s.running = false;
            // The status strings are stored in the log exactly as written here.
            s.record.status = result->code == kSmsSent ? "Successfull" : "Failed";
            s.record.time = serviceLogTime(std::time(nullptr));
            // The record is copied so the log write can happen outside the lock.
            record = s.record;
        }
        // Wakes the slot's thread so it returns instead of sending again.
        wake_.notify_all();
        if (log_.logSms(record)) {
            if (hooks_.logChanged) hooks_.logChanged();
        } else {
            // A failed log write is reported using errno, and the result text is still shown after
            // it.
            hooks_.showOutcome(log_.writeProblem(errno));
        }
        hooks_.showOutcome(text);
    }
}

void SmsSender::stop() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (Slot& s : slots_) {
        std::thread t;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // The thread is moved out under the lock and joined outside it, because run() needs
            // mutex_ to finish.
            t = std::move(s.thread);
        }
        if (t.joinable()) t.join();
    }
}

}  // namespace talvo
