#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/record_files.h"
#include "sip/operator_code.h"

namespace talvo {

inline constexpr std::uint16_t kBalanceQueryType = 0x0201;
inline constexpr std::uint16_t kOperatorCodeAttribute = 0x0104;
inline constexpr std::uint16_t kUserNameAttribute = 0x0105;

// The datagram that asks the balance server for the subscriber's balance.
Bytes buildBalanceQuery(std::string_view userName);

// What the balance field shows for a reply from the balance server (after un-wrapping): for a
// reply of 1 to 49 bytes that holds a decimal digit, the text from that digit on, up to a NUL
// if one follows. nullopt leaves the field as it was.
std::optional<std::string> balanceTextToShow(std::string_view reply);

}  // namespace talvo
