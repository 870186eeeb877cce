#pragma once

#include <ostream>

#include "sim/balance_service.h"
#include "sim/call_router.h"
#include "sim/directory_service.h"
#include "sim/media_sockets.h"
#include "sim/operator_config.h"
#include "sim/operator_server.h"
#include "sim/operator_trace.h"
#include "sim/sms_service.h"
#include "sim/switch_service.h"
#include "sim/timer_queue.h"
#include "sim/topup_service.h"

namespace talvo::sim {

// The whole substitute operator in one process: its services and the sockets they listen on.
class OperatorRuntime {
  public:
    // `traceOut` receives the trace when not null.
    OperatorRuntime(const OperatorConfig& config, std::ostream* traceOut);
    OperatorRuntime(const OperatorRuntime&) = delete;
    OperatorRuntime& operator=(const OperatorRuntime&) = delete;

    // Binds the switch (with its spread of ports), the balance server, the SMS and top-up
    // servers when named, and every directory server (with its window of ports), telling `log` what
    // could not be bound. False when the switch's or the balance server's own endpoint, or every
    // directory server, is unavailable.
    bool bindAll(std::ostream& log);

    // One turn of the loop: waits for datagrams at most until the next timer is due (with
    // `waitMask` as OperatorServer::pollOnce takes it), handles them, then runs the timers
    // that are due. -1 when a signal ended the wait.
    int runOnce(const sigset_t* waitMask = nullptr);

  private:
    bool bindRequired(std::ostream& log);
    void bindSwitchSpread(std::ostream& log);
    bool bindDirectory(std::ostream& log);

    OperatorConfig config_;
    OperatorTrace trace_;
    TimerQueue timers_;
    DirectoryService directory_;
    SwitchService switch_;
    BalanceService balance_;
    SmsService sms_;
    OperatorServer server_;
    ServerMediaSockets mediaSockets_;
    CallRouter router_;
    TopUpServer topUp_;
};

}  // namespace talvo::sim
