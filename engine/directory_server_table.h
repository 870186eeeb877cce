#pragma once

#include <optional>
#include <vector>

#include "engine/deployment.h"
#include "platform/ipv4.h"
#include "records/record_files.h"

namespace talvo {

// The directory servers the phone may ask, and where it is in its cycle of requests.
struct DirectoryState {
    std::vector<Ipv4Endpoint> servers;
    int serverCount = 0;  // entries of `servers` in use
    int serverIndex = 0;  // entry the last request went to
    int attempts = 0;     // requests sent in the current cycle
    int mode = 1;         // 1: 20-byte header requests; 2: 4-byte header requests, moved ports
};

// Fills the table with the deployment's built-in servers, in table order, followed by the
// usable entries of the pushed server list (the content of "STUN_TALVO PHONE", nullopt when the
// file is missing), and draws a random serverIndex. `attempts` and `mode` are left as they are.
void buildServerTable(DirectoryState& state, const Deployment& deployment,
                      const std::optional<Bytes>& serverListFile);

// The entries of a pushed server list, in file order, without the ones the phone cannot use.
std::vector<Ipv4Endpoint> readServerList(const Bytes& serverListFile);

// Moves every server's port up by 1 to 10 (one draw per entry). Ports wrap around within
// 16 bits, as a port field does; repeated moves accumulate until the table is rebuilt.
void moveServerPorts(DirectoryState& state);

// Switches the request form. Returns false, changing nothing, when `mode` is the current one
// or neither 1 nor 2. Entering mode 1 rebuilds the table; entering mode 2 moves its ports.
bool setDirectoryMode(DirectoryState& state, int mode, const Deployment& deployment,
                      const std::optional<Bytes>& serverListFile);

}  // namespace talvo
