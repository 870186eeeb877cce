#pragma once

#include "engine/deployment.h"
#include "platform/ipv4.h"
#include "sim/operator_options.h"

namespace talvo::sim {

// The command line resolved against the deployment settings: everything the services need.
struct OperatorConfig {
    OperatorOptions options;
    Deployment deployment;
    Ipv4Endpoint switchEndpoint;   // the switch as announced
    Ipv4Endpoint balanceEndpoint;  // served even when not announced: a phone that fell back to
                                   // its first-run cache asks the deployment's default there
};

OperatorConfig makeOperatorConfig(const OperatorOptions& options, const Deployment& deployment);

// The account named `user`, or nullptr.
const AccountSpec* findAccount(const OperatorConfig& config, std::string_view user);

}  // namespace talvo::sim
