#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ipv4.h"

namespace talvo {

// Values fixed per installation of the phone: where the operator's built-in directory servers
// are, the first-run switch and balance addresses, and the keys of the wire transform. They
// live in a settings file installed with the program, never in the code.
struct Deployment {
    static constexpr std::size_t kDirectoryServers = 15;
    // The directory's well-known ports, in table order.
    static constexpr std::array<std::uint16_t, kDirectoryServers> kDirectoryPorts = {
        3478, 3478, 100, 1044, 30, 27, 8475, 8080, 9125, 55243, 55055, 1812, 3478, 26102, 75};

    std::array<Ipv4Endpoint, kDirectoryServers> directoryServers{};
    Ipv4Endpoint defaultSwitch{};              // first-run switch address (port 75 unless set)
    Ipv4Endpoint defaultBalance{};             // first-run balance server (port 316 unless set)
    std::vector<std::uint8_t> firstRunPrefix;  // 5 bytes
    std::vector<std::uint8_t> firstRunKey;     // 10 bytes
    std::vector<std::uint8_t> builtinKey;      // 7 bytes
};

// Reads a deployment file of "key = value" lines ('#' starts a comment). Keys:
//   directory.1 .. directory.15   a.b.c.d[:port] (port defaults to the table's)
//   default_switch                a.b.c.d[:port] (port 75 by default)
//   default_balance               a.b.c.d[:port] (port 316 by default)
//   first_run_prefix, first_run_key, builtin_key   hexadecimal bytes
// Every key is required. On failure returns false with a readable reason in `error`.
bool loadDeployment(const std::string& path, Deployment& out, std::string& error);

// Where to find the deployment file: `explicitPath` when given, else $TALVO_DEPLOYMENT, else
// "talvo-deployment.conf" beside the executable (a build folder), else the administrator's
// /etc/talvo-phone/, else the installed ../share/talvo-phone/ beside the executable. Returns
// an empty string when none exists.
std::string findDeploymentFile(const std::string& explicitPath);

}  // namespace talvo
