#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace talvo::test {

// Kamailio, from the system's packages, as registrar and record-routing proxy on loopback,
// with the configuration under tests/kamailio: accounts in a text database of its own, digest
// authentication of REGISTER and INVITE, calls to 488 handed to a user agent of the test's.
class KamailioProxy {
  public:
    // Why Kamailio cannot run here (program or modules missing), or nullopt when it can.
    static std::optional<std::string> unavailable();

    // Starts it on 127.0.0.1:`port` with `accounts` (user, PIN) in realm 127.0.0.1 and waits
    // until it answers. False, with its output on the test's, when it does not come up.
    bool start(std::uint16_t port, const std::vector<std::pair<std::string, std::string>>& accounts,
               std::uint16_t refuserPort,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
    int stop() { return process_.stop(); }
    std::uint16_t port() const { return port_; }

  private:
    bool writeFiles(const std::vector<std::pair<std::string, std::string>>& accounts,
                    std::uint16_t refuserPort) const;
    bool answers(std::chrono::milliseconds timeout) const;

    TempDir dir_;
    std::uint16_t port_ = 0;
    ChildProcess process_;
};

}  // namespace talvo::test
