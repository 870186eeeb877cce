#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the top-up dialogue shows: the request, confirmation, progress and history windows of
// the phone window, or lines of the console. Calls come from the top-up receiving thread (and
// from the caller's thread for the checks of a request), never with a lock of the client held,
// so an implementation may call back into the client.
namespace talvo {

enum class TopUpIcon { Information, Stop };

// An operator of the chosen country with the names of its service types, sorted by name.
struct TopUpOperatorChoice {
    std::string name;
    std::vector<std::string> serviceTypes;

    bool operator==(const TopUpOperatorChoice&) const = default;
};

// The fields of the confirmation window.
struct TopUpQuote {
    std::string number;  // as typed
    std::string amount;  // "%s %s": quote amount, amount unit
    std::string country;
    std::string operatorName;
    std::string serviceType;
    std::string cost;     // "%s %s": cost, cost unit
    std::string message;  // the server's message text

    bool operator==(const TopUpQuote&) const = default;
};

class TopUpView {
  public:
    virtual ~TopUpView() = default;

    // A message box (or the top-up message window).
    virtual void showTopUpMessage(std::string_view text, std::string_view caption, TopUpIcon icon) {
        (void)text;
        (void)caption;
        (void)icon;
    }
    // The animated waiting notice comes up (true) or goes (false).
    virtual void showTopUpWaiting(bool shown) { (void)shown; }
    // The country list arrived (sorted by name; the first is chosen): the request window shows.
    virtual void showTopUpCountries(const std::vector<std::string>& names) { (void)names; }
    // The operators of the chosen country (sorted by name; the first is selected).
    virtual void showTopUpOperators(const std::vector<TopUpOperatorChoice>& operators) {
        (void)operators;
    }
    // A price quote: the confirmation window shows.
    virtual void showTopUpQuote(const TopUpQuote& quote) { (void)quote; }
    // The progress window's text (it is open while a request is under way).
    virtual void showTopUpProgress(std::string_view text) { (void)text; }
    // The server's answer to a request it has not finished yet (status 3): the progress goes
    // on. Shown as any progress text unless a view says more.
    virtual void showTopUpPending(std::string_view text) { showTopUpProgress(text); }
    // The login was refused: the request window starts over.
    virtual void resetTopUpRequest() {}
    // The top-up log changed (an open history window reloads).
    virtual void topUpLogChanged() {}
    // The history is ready to be shown (after the status query's answer, or at once).
    virtual void showTopUpHistory() {}
};

}  // namespace talvo
