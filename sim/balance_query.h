#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The balance server's reading of the phone's query: type 0x0201, the length of the rest, then
// the operator code (0x0104) and the user name (0x0105). Bytes past the announced length (the
// wire suffix and padding) are not part of it.
namespace talvo::sim {

struct BalanceQuery {
    std::string operatorCode;
    std::string user;
};

// nullopt unless the datagram starts with a 0x0201 frame whose announced length fits what
// arrived, whose attributes fill that length exactly, and which names both values.
std::optional<BalanceQuery> parseBalanceQuery(const std::uint8_t* data, std::size_t n);

}  // namespace talvo::sim
