/*
 * Accepts a datagram as a balance query only if its 0x0201 frame fits the bytes received, its
 * attributes end exactly at the announced length, and it names both values; the first copy of each
 * value wins.
 */
#include "sim/balance_query.h"

#include "engine/balance.h"
#include "services/service_framing.h"

namespace talvo::sim {

std::optional<BalanceQuery> parseBalanceQuery(const std::uint8_t* data, std::size_t n) {
    auto header = readFrameHeader(data, n);
    if (!header || header->type != kBalanceQueryType) return std::nullopt;
    const std::size_t end = kFrameHeaderSize + header->length;
    if (end > n) return std::nullopt;
    std::optional<std::string> code;
    std::optional<std::string> user;
    AttributeReader reader(data, end, kFrameHeaderSize);
    std::size_t readUpTo = kFrameHeaderSize;
    while (auto a = reader.next()) {
        std::string value(reinterpret_cast<const char*>(a->value), a->length);
        if (a->type == kOperatorCodeAttribute && !code) code = value;
        if (a->type == kUserNameAttribute && !user) user = value;
        // If the reader stops early on a malformed attribute, readUpTo falls short of end and the
        // query is refused.
        readUpTo = static_cast<std::size_t>(a->value - data) + a->length;
    }
    if (readUpTo != end || !code || !user) return std::nullopt;
    return BalanceQuery{*code, *user};
}

}  // namespace talvo::sim
