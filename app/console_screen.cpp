/*
 * Renders the engine's screen events as "what: TEXT" lines on a single output stream, escaping
 * every text through terminalSafe before writing it. One mutex guards the stream, the last status
 * and the history printer, so lines written from different threads never interleave. Status,
 * balance, incoming-call and message events also go to the diagnostic log. The session sets the
 * history printer before the engine can ask for the top-up history.
 */
#include "app/console_screen.h"

#include "app/console_text.h"
#include "app/diagnostics.h"

namespace talvo {

void ConsoleScreen::showStatus(std::string_view text) {
    {
        // The status is stored first so that lastStatus can answer the "status" command. The lock
        // is released before print because print takes the same non-recursive mutex.
        std::lock_guard<std::mutex> guard(mutex_);
        status_ = text;
    }
    print("status", text);
    logScreenEvent("status", text);
}

void ConsoleScreen::showBalance(std::string_view text) {
    print("balance", text);
    logScreenEvent("balance", text);
}

void ConsoleScreen::offerIncomingCall(std::string_view caller) {
    print("incoming", caller);
    logScreenEvent("incoming", caller);
}

void ConsoleScreen::showMessage(std::string_view text, std::string_view caption) {
    std::string line(caption);
    line += ": ";
    line += text;
    print("message", line);
    logScreenEvent("message", line);
}

// Every text may carry bytes from outside (a caller, the directory's banner, the operator's
// servers, the record files): none reaches the terminal raw.
void ConsoleScreen::print(std::string_view what, std::string_view text) {
    // Escaping happens before the lock is taken, so the locked section covers only the write.
    std::string safe = terminalSafe(text);
    std::lock_guard<std::mutex> guard(mutex_);
    out_ << what << ": " << safe << std::endl;
}

void ConsoleScreen::printFields(std::string_view what,
                                std::initializer_list<std::string_view> fields) {
    std::string line;
    bool first = true;
    for (std::string_view field : fields) {
        if (!first) line += '\t';
        first = false;
        line += terminalSafe(field);
    }
    std::lock_guard<std::mutex> guard(mutex_);
    out_ << what << ": " << line << std::endl;
}

void ConsoleScreen::showTopUpMessage(std::string_view text, std::string_view caption, TopUpIcon) {
    (void)caption;
    print("topup", text);
}

void ConsoleScreen::showTopUpCountries(const std::vector<std::string>& names) {
    for (const std::string& name : names) print("topup-country", name);
    print("topup", "countries " + std::to_string(names.size()));
}

void ConsoleScreen::showTopUpOperators(const std::vector<TopUpOperatorChoice>& operators) {
    for (const TopUpOperatorChoice& op : operators) {
        std::string types;
        // The service types are joined with commas into one field, for example "mobile,data".
        for (const std::string& type : op.serviceTypes) types += (types.empty() ? "" : ",") + type;
        printFields("topup-operator", {op.name, types});
    }
    print("topup", "operators " + std::to_string(operators.size()));
}

void ConsoleScreen::showTopUpQuote(const TopUpQuote& q) {
    printFields("topup-quote",
                {q.number, q.amount, q.country, q.operatorName, q.serviceType, q.cost, q.message});
}

void ConsoleScreen::showTopUpHistory() {
    std::function<void()> printer;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The printer is copied under the lock and called after the lock is released. A printer
        // that writes through this screen takes mutex_ again, so calling it while holding the lock
        // would deadlock.
        printer = historyPrinter_;
    }
    if (printer) printer();
}

void ConsoleScreen::setTopUpHistoryPrinter(std::function<void()> printer) {
    std::lock_guard<std::mutex> guard(mutex_);
    historyPrinter_ = std::move(printer);
}

std::string ConsoleScreen::lastStatus() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return status_;
}

}  // namespace talvo
