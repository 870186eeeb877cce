#pragma once

#include <string>
#include <string_view>

namespace talvo {

// The short text registration of signalling mode 2. Until the first registration is
// accepted it carries the account lines; the refreshes after carry the user name alone.
std::string buildTextRegistration(std::string_view userName, std::string_view callerId,
                                  std::string_view password, bool registered);

}  // namespace talvo
