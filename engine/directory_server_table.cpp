#include "engine/directory_server_table.h"

#include <algorithm>

#include "platform/win_rand.h"
#include "services/service_framing.h"

namespace talvo {
namespace {

// An entry is a length byte L, then L - 2 decimal digits and a two-byte port.
constexpr std::size_t kEntryPortBytes = 2;

// The list is stored as text: its usable length ends at the first zero byte.
std::size_t textLength(const Bytes& file) {
    auto zero = std::find(file.begin(), file.end(), std::uint8_t{0});
    return static_cast<std::size_t>(zero - file.begin());
}

// The leading decimal digits of [begin, end) as a number. Digits that do not fit in 32 bits
// name no address; they give 0 so the entry is skipped like any other unusable one.
std::uint32_t addressNumber(const std::uint8_t* begin, const std::uint8_t* end) {
    std::uint64_t number = 0;
    for (const std::uint8_t* p = begin; p < end && *p >= '0' && *p <= '9'; ++p) {
        number = number * 10 + static_cast<std::uint64_t>(*p - '0');
        if (number > 0xFFFFFFFFu) return 0;
    }
    return static_cast<std::uint32_t>(number);
}

// The number holds the dotted address's first octet in its lowest byte.
std::uint32_t addressFromNumber(std::uint32_t number) {
    return ((number & 0xFFu) << 24) | ((number & 0xFF00u) << 8) | ((number >> 8) & 0xFF00u) |
           (number >> 24);
}

}  // namespace

std::vector<Ipv4Endpoint> readServerList(const Bytes& serverListFile) {
    std::vector<Ipv4Endpoint> entries;
    const std::size_t total = textLength(serverListFile);
    if (total < 2) return entries;
    const std::uint8_t* text = serverListFile.data();
    const std::size_t count = text[0];
    std::size_t offset = 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t length = text[offset];
        const std::size_t end = offset + 1 + length;
        // An entry reaching the end of the text is not taken, even when it would fit.
        if (end >= total) break;
        if (length > kEntryPortBytes) {
            std::uint32_t number = addressNumber(text + offset + 1, text + end - kEntryPortBytes);
            std::uint16_t port = readBe16(text + end - 2);
            if (number != 0 && port != 0) entries.push_back({addressFromNumber(number), port});
        }
        offset = end;
    }
    return entries;
}

void buildServerTable(DirectoryState& state, const Deployment& deployment,
                      const std::optional<Bytes>& serverListFile) {
    state.servers.assign(deployment.directoryServers.begin(), deployment.directoryServers.end());
    if (serverListFile) {
        auto pushed = readServerList(*serverListFile);
        state.servers.insert(state.servers.end(), pushed.begin(), pushed.end());
    }
    state.serverCount = static_cast<int>(state.servers.size());
    state.serverIndex = rand15() % state.serverCount;
}

void moveServerPorts(DirectoryState& state) {
    for (Ipv4Endpoint& server : state.servers)
        server.port = static_cast<std::uint16_t>(server.port + 1 + rand15() % 10);
}

bool setDirectoryMode(DirectoryState& state, int mode, const Deployment& deployment,
                      const std::optional<Bytes>& serverListFile) {
    if (mode == state.mode || (mode != 1 && mode != 2)) return false;
    state.mode = mode;
    if (mode == 1)
        buildServerTable(state, deployment, serverListFile);
    else
        moveServerPorts(state);
    return true;
}

}  // namespace talvo
