// talvo-operator: the operator's service directory, switch and balance server in one process
// on this machine, so that the phone can be tried and tested without the operator's network.

#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "engine/deployment.h"
#include "sim/operator_options.h"
#include "sim/operator_runtime.h"

namespace {

volatile sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

// Termination signals stay blocked except while the loop waits, so none slips in between the
// test of the flag and the wait.
sigset_t blockTerminationSignals() {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigdelset(&previous, SIGINT);
    sigdelset(&previous, SIGTERM);
    return previous;
}

// Every directory server brings a window of sockets with it.
void raiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int fail(const std::string& message, int code) {
    std::cerr << "talvo-operator: " << message << "\n";
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    using namespace talvo;
    sim::OperatorOptions options;
    std::string error;
    if (!sim::parseOperatorOptions(std::vector<std::string>(argv + 1, argv + argc), options, error))
        return fail(error, 2);
    if (options.help) {
        std::cout << sim::operatorUsage();
        return 0;
    }
    const std::string path = findDeploymentFile(options.deploymentPath);
    if (path.empty()) return fail("no deployment settings file found (see --deployment)", 2);
    Deployment deployment;
    if (!loadDeployment(path, deployment, error)) return fail(error, 2);

    const sigset_t waitMask = blockTerminationSignals();
    raiseFileLimit();
    sim::OperatorRuntime runtime(sim::makeOperatorConfig(options, deployment),
                                 options.trace ? &std::cout : nullptr);
    if (!runtime.bindAll(std::cerr)) return 1;
    std::cout << "ready" << std::endl;
    while (!stopRequested) runtime.runOnce(&waitMask);
    return 0;
}
