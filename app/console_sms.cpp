/*
 * Parses the console's "sms" and "smslog" commands and drives the engine's SMS sending and SMS
 * log. runSmsCommand splits its arguments at the first blank into a comma list and a message text.
 * It turns each number into the form the switch dials, then checks the count, the text and every
 * recipient before any message starts, so one refusal stops the whole command. printSmsLog prints
 * each log row and then the row count, or only the log's read problem.
 */
#include "app/console_sms.h"

#include <optional>
#include <vector>

#include "engine/dial_string.h"
#include "services/sms_messages.h"

namespace talvo {

inline constexpr char kSmsUnavailable[] =
    "SMS Service is not available. Please contact with your service provider.";

void runSmsCommand(const std::string& arguments, PhoneEngine& engine, ConsoleScreen& screen) {
    if (!engine.smsAvailable()) {
        screen.print("sms", kSmsUnavailable);
        return;
    }
    std::size_t blank = arguments.find(' ');
    std::string list = arguments.substr(0, blank);
    // With no blank, the whole argument is the list and the text is empty; for example, "123"
    // gives list "123" and text "".
    std::string text = blank == std::string::npos ? "" : arguments.substr(blank + 1);
    std::vector<std::string> recipients;
    std::size_t from = 0;
    // The `<=` lets an empty list or a trailing comma yield one last empty piece, which is
    // skipped; "1,,2," gives the pieces "1", "", "2" and "", so the recipients are 1 and 2.
    while (from <= list.size()) {
        std::size_t comma = list.find(',', from);
        // When no comma is left, npos as the length takes the rest of the list.
        std::string number = list.substr(from, comma == std::string::npos ? comma : comma - from);
        if (!number.empty()) {
            // Sent to the number as the switch dials it; one that cannot be is said.
            DialString dial = toDialString(number);
            if (!dial.refusal.empty()) {
                screen.print("sms", dial.refusal);
                return;
            }
            recipients.push_back(dial.number);
        }
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (recipients.empty()) {
        screen.print("sms", "Please write a number first");
        return;
    }
    // Counted after empty pieces are dropped, so "1,,2,3" is three recipients and passes.
    if (recipients.size() > 3) {
        screen.print("sms", std::string("You have reached MAX number: ") + kSmsLimitText);
        return;
    }
    if (text.empty()) return;  // an empty message sends nothing
    // Every recipient is checked before the first startSms, so a text refused for one recipient
    // reaches none of them.
    for (const std::string& number : recipients) {
        if (std::optional<std::string> refusal = smsRefusal(number, text)) {
            screen.print("sms", *refusal);
            return;
        }
    }
    // Each message takes a free sender; one that finds none is said, never dropped.
    for (const std::string& number : recipients)
        if (engine.startSms(number, text).outcome == SmsStart::Outcome::AllSlotsBusy)
            screen.print("sms", "SMS not sent to " + number + ": " + kSmsAllBusy);
}

void printSmsLog(PhoneEngine& engine, ConsoleScreen& screen) {
    if (std::optional<std::string> problem = engine.smsLog().readProblem()) {
        screen.print("error", *problem);
        return;
    }
    auto rows = engine.smsLog().listSms();
    for (const SmsLogRow& row : rows) {
        const SmsLogEntry& e = row.entry;
        screen.printFields("smslog", {e.time, e.number, e.status, e.text});
    }
    screen.print("smslog", std::to_string(rows.size()));
}

}  // namespace talvo
