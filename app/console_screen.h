#pragma once

#include <functional>
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <string>

#include "engine/phone_screen.h"

namespace talvo {

// The phone's screen as lines on a terminal: every change a window would show becomes one
// line "what: TEXT".
class ConsoleScreen : public PhoneScreen {
  public:
    explicit ConsoleScreen(std::ostream& out) : out_(out) {}

    void showStatus(std::string_view text) override;
    void showBalance(std::string_view text) override;
    void showDuration(std::string_view text) override { print("duration", text); }
    void showBanner(std::string_view text) override { print("banner", text); }
    void showRate(std::string_view text) override { print("rate", text); }
    void showTalkTime(std::string_view text) override { print("talktime", text); }
    void offerIncomingCall(std::string_view caller) override;
    void closeIncomingCall() override { print("incoming-closed", ""); }
    void showMissedCall(std::string_view caller) override { print("missed", caller); }
    void showMessage(std::string_view text, std::string_view caption) override;
    void showSmsOutcome(std::string_view text) override { print("sms", text); }

    // The top-up dialogue: "topup: TEXT" for the server's and the checks' messages, a line
    // per country and operator, the quote's fields, and the history when it is ready.
    void showTopUpMessage(std::string_view text, std::string_view caption, TopUpIcon icon) override;
    void showTopUpCountries(const std::vector<std::string>& names) override;
    void showTopUpOperators(const std::vector<TopUpOperatorChoice>& operators) override;
    void showTopUpQuote(const TopUpQuote& quote) override;
    void showTopUpProgress(std::string_view text) override { print("topup", text); }
    void showTopUpHistory() override;
    // Prints the top-up history (set by the session, which knows the engine).
    void setTopUpHistoryPrinter(std::function<void()> printer);

    // Prints a line of the front end's own (answers to commands).
    void print(std::string_view what, std::string_view text);
    // The same with tab-separated fields, each escaped on its own (a tab inside one too).
    void printFields(std::string_view what, std::initializer_list<std::string_view> fields);
    std::string lastStatus() const;

  private:
    mutable std::mutex mutex_;
    std::ostream& out_;
    std::string status_;
    std::function<void()> historyPrinter_;
};

}  // namespace talvo
