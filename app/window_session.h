#pragma once

#include "app/console_options.h"

namespace talvo {

// Runs the phone as its handset window until the user exits; returns the exit code. A start
// while another copy runs brings that copy's window to the front and returns at once.
int runWindowPhone(const PhoneOptions& options, int& argc, char** argv);

}  // namespace talvo
