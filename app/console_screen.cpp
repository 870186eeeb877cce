#include "app/console_screen.h"

#include "app/console_text.h"

namespace talvo {

void ConsoleScreen::showStatus(std::string_view text) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        status_ = text;
    }
    print("status", text);
}

void ConsoleScreen::showMessage(std::string_view text, std::string_view caption) {
    std::string line(caption);
    line += ": ";
    line += text;
    print("message", line);
}

// Every text may carry bytes from outside (a caller, the directory's banner, the operator's
// servers, the record files): none reaches the terminal raw.
void ConsoleScreen::print(std::string_view what, std::string_view text) {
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

std::string ConsoleScreen::lastStatus() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return status_;
}

}  // namespace talvo
