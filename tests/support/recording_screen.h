#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "engine/phone_screen.h"

namespace talvo::test {

// A screen that remembers every line the engine shows ("status: Registered") and lets a test
// wait for one.
class RecordingScreen : public PhoneScreen {
  public:
    void showStatus(std::string_view text) override { add("status", text); }
    void showBalance(std::string_view text) override { add("balance", text); }
    void showDuration(std::string_view text) override { add("duration", text); }
    void showBanner(std::string_view text) override { add("banner", text); }
    void showRate(std::string_view text) override { add("rate", text); }
    void showTalkTime(std::string_view text) override { add("talktime", text); }
    void offerIncomingCall(std::string_view caller) override { add("incoming", caller); }
    void showMessage(std::string_view text, std::string_view caption) override {
        add("message", std::string(caption) + ": " + std::string(text));
    }

    // True once `line` has been shown (now or within `timeout`).
    bool waitFor(const std::string& line,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // True once `line` has been shown `times` times.
    bool waitForTimes(const std::string& line, long times,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::vector<std::string> lines() const;
    bool has(const std::string& line) const;

  private:
    void add(std::string_view what, std::string_view text);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

}  // namespace talvo::test
