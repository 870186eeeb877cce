#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/service_record.h"
#include "platform/ipv4.h"
#include "records/record_files.h"

namespace talvo {

// What the engine still has to do after an answer was read into the service record.
struct DirectoryAnswer {
    bool ignored = false;     // the switch is known and answers are not wanted: nothing was read
    bool stopped = false;     // a zero switch address and port ended the reading: cache nothing
    bool writeCache = false;  // switchHost is set: store the record image as the service cache
    std::optional<std::string> banner;  // show in the scrolling banner now
    // Store unchanged as the server list file (read at the next table build).
    std::optional<Bytes> serverList;
    // The servers the answer named, to replace the engine's addresses for them.
    std::optional<Ipv4Endpoint> smsServer;
    std::optional<Ipv4Endpoint> balanceServer;
    std::optional<Ipv4Endpoint> topUpServer;
};

// Reads one directory answer (`n` bytes; the header form of `directoryMode`, 1 or 2) into
// `record`. The caller's bytes are left scrambled. `switchDestination` is rebuilt when the
// answer names the switch or an override, and its port is redrawn when the answer leaves the
// exclusive-or wire transform on; those redraws are the only rand15() draws. When `stopped`,
// attributes before the zero switch have still been applied and `banner` and `serverList`
// report them.
DirectoryAnswer parseDirectoryResponse(const std::uint8_t* data, std::size_t n, int directoryMode,
                                       ServiceRecord& record, Ipv4Endpoint& switchDestination);

// With the exclusive-or transform the switch listens on a spread of ports above its own: one
// of them, drawn with rand15().
std::uint16_t xorModePort(const ServiceRecord& record);

}  // namespace talvo
