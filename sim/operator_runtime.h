#pragma once

#include <ostream>

#include "sim/balance_service.h"
#include "sim/directory_service.h"
#include "sim/operator_config.h"
#include "sim/operator_server.h"
#include "sim/operator_trace.h"
#include "sim/switch_service.h"

namespace talvo::sim {

// The whole substitute operator in one process: its services and the sockets they listen on.
class OperatorRuntime {
  public:
    // `traceOut` receives the trace when not null.
    OperatorRuntime(const OperatorConfig& config, std::ostream* traceOut);
    OperatorRuntime(const OperatorRuntime&) = delete;
    OperatorRuntime& operator=(const OperatorRuntime&) = delete;

    // Binds the switch (with its spread of ports), the balance server and every directory
    // server (with its window of ports), telling `log` what could not be bound. False when
    // the switch's or the balance server's own endpoint, or every directory server, is
    // unavailable.
    bool bindAll(std::ostream& log);

    OperatorServer& server() { return server_; }
    SwitchService& switchService() { return switch_; }
    DirectoryService& directory() { return directory_; }
    BalanceService& balance() { return balance_; }
    const OperatorConfig& config() const { return config_; }

  private:
    bool bindRequired(std::ostream& log);
    void bindSwitchSpread(std::ostream& log);
    bool bindDirectory(std::ostream& log);

    OperatorConfig config_;
    OperatorTrace trace_;
    DirectoryService directory_;
    SwitchService switch_;
    BalanceService balance_;
    OperatorServer server_;
};

}  // namespace talvo::sim
