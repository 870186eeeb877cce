#include "app/console_sms.h"

#include <vector>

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
    std::string text = blank == std::string::npos ? "" : arguments.substr(blank + 1);
    std::vector<std::string> recipients;
    std::size_t from = 0;
    while (from <= list.size()) {
        std::size_t comma = list.find(',', from);
        std::string number = list.substr(from, comma == std::string::npos ? comma : comma - from);
        if (!number.empty()) recipients.push_back(number);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (recipients.empty()) {
        screen.print("sms", "Please write a number first");
        return;
    }
    if (recipients.size() > 3) {
        screen.print("sms", "You have reached MAX number");
        return;
    }
    if (text.empty()) return;  // an empty message sends nothing
    int slot = 0;
    for (const std::string& number : recipients) engine.startSms(number, text, ++slot);
}

void printSmsLog(PhoneEngine& engine, ConsoleScreen& screen) {
    auto rows = engine.smsLog().listSms();
    for (const SmsLogRow& row : rows) {
        const SmsLogEntry& e = row.entry;
        screen.printFields("smslog", {e.time, e.number, e.status, e.text});
    }
    screen.print("smslog", std::to_string(rows.size()));
}

}  // namespace talvo
