// Replies from the balance server are shown as they come; only their shape is checked.
#include <cstdint>
#include <string_view>

#include "engine/balance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    auto shown = talvo::balanceTextToShow(reply);
    if (shown) {
        if (shown->empty() || shown->size() > 49 || (*shown)[0] < '0' || (*shown)[0] > '9' ||
            shown->find('\0') != std::string_view::npos)
            __builtin_trap();
    }
    return 0;
}
