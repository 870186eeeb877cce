#pragma once

#include <string>

#include "app/console_screen.h"
#include "engine/phone_engine.h"

namespace talvo {

// "topup countries | operators COUNTRY | quote NUMBER AMOUNT OPERATOR [SERVICE TYPE] |
// confirm | ok | history | close": the steps of the top-up windows. The server's answers
// follow as "topup:", "topup-country:", "topup-operator:" and "topup-quote:" lines; the
// history as "topuplog: SERIAL<TAB>TIME<TAB>NUMBER<TAB>AMOUNT<TAB>STATUS", then
// "topuplog: N".
void runTopUpCommand(const std::string& arguments, PhoneEngine& engine, ConsoleScreen& screen);
void printTopUpLog(PhoneEngine& engine, ConsoleScreen& screen);

}  // namespace talvo
