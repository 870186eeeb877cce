#include "services/sms_sender.h"

#include <ctime>

#include "services/sms_messages.h"

namespace talvo {
namespace {

bool containsNoCase(std::string_view text, std::string_view part) {
    if (part.empty() || part.size() > text.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < part.size() && lower(text[i + k]) == lower(part[k])) ++k;
        if (k == part.size()) return true;
    }
    return false;
}

}  // namespace

SmsSender::SmsSender(SmsLogStore log, Hooks hooks, std::chrono::milliseconds tryInterval)
    : log_(std::move(log)), hooks_(std::move(hooks)), tryInterval_(tryInterval) {}

SmsSender::~SmsSender() {
    stop();
}

bool SmsSender::busy(int slot) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return slot >= 1 && slot <= kSlots && slots_[static_cast<std::size_t>(slot - 1)].running;
}

bool SmsSender::start(int slot, std::string_view number, std::string_view text,
                      std::string_view userName, std::string_view callerId) {
    if (number.empty() || text.empty() || slot < 1 || slot > kSlots) return false;
    std::thread finished;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Slot& s = slots_[static_cast<std::size_t>(slot - 1)];
        if (s.running || stopping_) return false;
        // A slot freed by its result or its last try may still have its thread ending.
        finished = std::move(s.thread);
        s.record = SmsLogEntry{};
        s.record.number = std::string(number.substr(0, kSmsNumberMax));
        s.record.text = std::string(text.substr(0, 1023));
        s.request = buildSmsRequest(userName, callerId, number, text);
        s.running = true;
    }
    if (finished.joinable()) finished.join();
    std::lock_guard<std::mutex> guard(mutex_);
    Slot& s = slots_[static_cast<std::size_t>(slot - 1)];
    s.thread = std::thread([this, slot] { run(slot - 1); });
    return true;
}

void SmsSender::run(int index) {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& s = slots_[static_cast<std::size_t>(index)];
    for (int tries = kTries; tries > 0; --tries) {
        std::vector<std::uint8_t> request = s.request;
        lock.unlock();
        hooks_.send(request);
        lock.lock();
        wake_.wait_for(lock, tryInterval_, [&] { return !s.running || stopping_; });
        if (!s.running || stopping_) return;
    }
    s.running = false;
    std::string number = s.record.number;
    lock.unlock();
    hooks_.showOutcome("No response from server. SMS sent failed to " + number);
}

void SmsSender::onResult(const std::uint8_t* data, std::size_t length) {
    auto result = readSmsResult(data, length);
    if (!result || !result->destination || result->destination->empty()) return;
    std::string text = smsResultText(*result);
    for (Slot& s : slots_) {
        SmsLogEntry record;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (!s.running || !containsNoCase(s.record.number, *result->destination)) continue;
            s.running = false;
            s.record.status = result->code == kSmsSent ? "Successfull" : "Failed";
            s.record.time = serviceLogTime(std::time(nullptr));
            record = s.record;
        }
        wake_.notify_all();
        log_.logSms(record);
        if (hooks_.logChanged) hooks_.logChanged();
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
            t = std::move(s.thread);
        }
        if (t.joinable()) t.join();
    }
}

}  // namespace talvo
