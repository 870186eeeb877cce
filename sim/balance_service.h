#pragma once

#include <string>

#include "sim/datagram_service.h"
#include "sim/operator_config.h"
#include "sim/operator_trace.h"
#include "sim/peer_wire_table.h"

namespace talvo::sim {

// "Balance: <amount> USD", which the phone shows from its first digit.
std::string balanceReplyText(const AccountSpec& account);

// Answers the phone's balance query with the account's balance, in the disguise the query
// wore. Queries for unknown users or another operator code go unanswered.
class BalanceService : public DatagramService {
  public:
    BalanceService(const OperatorConfig& config, OperatorTrace& trace);

    std::string_view name() const override { return "balance"; }
    void onDatagram(const Datagram& in, DatagramSink& reply) override;

  private:
    const OperatorConfig& config_;
    OperatorTrace& trace_;
    PeerWireTable wire_;
};

}  // namespace talvo::sim
