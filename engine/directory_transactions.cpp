#include "engine/directory_transactions.h"

#include <algorithm>

#include "engine/directory_request.h"

namespace talvo {

bool DirectoryTransactions::readId(const std::uint8_t* bytes, std::size_t length, int mode,
                                   std::array<std::uint8_t, 16>& id) {
    id = {};
    if (mode == 2) {
        if (length < kMode2HeaderSize) return false;
        std::copy(bytes, bytes + kMode2HeaderSize, id.begin());
        return true;
    }
    if (length < kMode1HeaderSize) return false;
    std::copy(bytes + 4, bytes + kMode1HeaderSize, id.begin());
    return true;
}

void DirectoryTransactions::sent(const Ipv4Endpoint& server, const std::uint8_t* request,
                                 std::size_t length, int mode) {
    Open entry;
    if (!readId(request, length, mode, entry.id)) return;
    entry.used = true;
    entry.server = server;
    entry.mode = mode;
    open_[next_] = entry;
    next_ = (next_ + 1) % kKept;
}

bool DirectoryTransactions::answered(const Ipv4Endpoint& server, const std::uint8_t* answer,
                                     std::size_t length, int mode) {
    std::array<std::uint8_t, 16> id;
    if (!readId(answer, length, mode, id)) return false;
    for (Open& entry : open_) {
        if (entry.used && entry.mode == mode && entry.server == server && entry.id == id) {
            entry.used = false;
            return true;
        }
    }
    return false;
}

}  // namespace talvo
