#pragma once

#include <string>

namespace talvo {

// The directory of the running program, ending in a separator; empty when it cannot be
// found. Files installed with the program are looked for relative to it.
std::string executableDirectory();

}  // namespace talvo
