#pragma once

#include <string_view>

namespace talvo {

// The code by which the operator's servers know this phone's brand; every directory request,
// balance query and service request carries it.
inline constexpr std::string_view kOperatorCode = "47213";

}  // namespace talvo
