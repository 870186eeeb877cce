#pragma once

#include <string>

#include "app/console_screen.h"
#include "engine/phone_engine.h"

namespace talvo {

// "sms NUMBER[,NUMBER[,NUMBER]] TEXT": one message to up to three recipients, one slot each,
// as the compose window sends it. The outcomes follow as "sms:" lines.
void runSmsCommand(const std::string& arguments, PhoneEngine& engine, ConsoleScreen& screen);
// "smslog": the SMS log, newest first, "smslog: TIME<TAB>NUMBER<TAB>STATUS<TAB>TEXT", then
// "smslog: N".
void printSmsLog(PhoneEngine& engine, ConsoleScreen& screen);

}  // namespace talvo
