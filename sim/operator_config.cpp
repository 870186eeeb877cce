/*
 * Resolves the switch and balance endpoints, each command-line value taking precedence over the
 * deployment's default, and looks accounts up by user name.
 */
#include "sim/operator_config.h"

namespace talvo::sim {

OperatorConfig makeOperatorConfig(const OperatorOptions& options, const Deployment& deployment) {
    OperatorConfig config;
    config.options = options;
    config.deployment = deployment;
    config.switchEndpoint = options.switchEndpoint.value_or(deployment.defaultSwitch);
    config.balanceEndpoint = options.balanceEndpoint.value_or(deployment.defaultBalance);
    return config;
}

const AccountSpec* findAccount(const OperatorConfig& config, std::string_view user) {
    // Linear search where the first match wins; the pointer refers into config's own account list.
    for (const AccountSpec& account : config.options.accounts)
        if (account.user == user) return &account;
    return nullptr;
}

}  // namespace talvo::sim
