#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/deployment.h"

// The deployment settings the tests and the operator's fuzz target share. No test framework
// here: the fuzz target includes it too.
namespace talvo::test {

// The first-run prefix and keys every test deployment carries.
inline void setStockKeys(Deployment& d) {
    d.firstRunPrefix = {0x54, 0x56, 0x31, 0x2f, 0x0a};
    d.firstRunKey = {0x3a, 0x17, 0x5c, 0x08, 0x61, 0x2d, 0x4e, 0x13, 0x70, 0x25};
    d.builtinKey = {0x11, 0x2b, 0x05, 0x3c, 0x19, 0x47, 0x0e};
}

// The switch on 127.0.0.1:75, the balance server on 127.0.0.1:316 and the directory servers
// on 127.0.0.2 and up, each at its usual port, with the stock keys.
inline Deployment stockDeployment() {
    constexpr std::uint32_t kLocalHost = 0x7F000001;
    Deployment d;
    for (std::size_t i = 0; i < Deployment::kDirectoryServers; ++i)
        d.directoryServers[i] = {kLocalHost + 1 + static_cast<std::uint32_t>(i),
                                 Deployment::kDirectoryPorts[i]};
    d.defaultSwitch = {kLocalHost, 75};
    d.defaultBalance = {kLocalHost, 316};
    setStockKeys(d);
    return d;
}

}  // namespace talvo::test
