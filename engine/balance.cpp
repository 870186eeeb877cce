/*
 * Builds the balance query frame and picks the part of a balance reply the display shows.
 */
#include "engine/balance.h"

#include "platform/text_search.h"
#include "services/service_framing.h"

namespace talvo {
namespace {

// Anything longer is not a balance the display has room for.
constexpr std::size_t kMaxBalanceReply = 49;

}  // namespace

Bytes buildBalanceQuery(std::string_view userName) {
    return ServiceFrameWriter(kBalanceQueryType)
        .add(kOperatorCodeAttribute, kOperatorCode)
        .add(kUserNameAttribute, userName)
        .finish();
}

std::optional<std::string> balanceTextToShow(std::string_view reply) {
    // An empty reply, or one over 49 bytes, leaves the field unchanged.
    if (reply.empty() || reply.size() > kMaxBalanceReply) return std::nullopt;
    // Skips any leading text before the first digit, so a reply of "Bal: 12.50" shows "12.50".
    auto digit = reply.find_first_of("0123456789");
    if (digit == std::string_view::npos) return std::nullopt;
    return std::string(textUpToNul(reply.substr(digit)));
}

}  // namespace talvo
