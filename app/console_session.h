#pragma once

#include <iosfwd>

#include "app/console_options.h"

namespace talvo {

// Runs the phone on the terminal until "quit" or the end of `in`; returns the exit code.
int runConsolePhone(const PhoneOptions& options, std::istream& in, std::ostream& out,
                    std::ostream& err);

}  // namespace talvo
