/*
 * Ties the substitute operator's directory, switch, balance, SMS and top-up services to one
 * datagram server, with one shared timer queue driving them. The constructor builds each service
 * over the same config; switch and SMS reach the server's sink for a local endpoint through
 * callbacks. bindAll has to run before runOnce. It fails outright on required endpoints and the
 * top-up listener. Neighbouring switch and directory ports that cannot be bound are only reported.
 */
#include "sim/operator_runtime.h"

#include "sim/operator_endpoints.h"

namespace talvo::sim {
namespace {

constexpr const char* kProgram = "talvo-operator: ";

// Binds the endpoints after the first one, counting those that fail.
unsigned bindWindow(OperatorServer& server, const std::vector<Ipv4Endpoint>& endpoints,
                    DatagramService& service) {
    // Index 0 is skipped because the caller has already bound it. Ports this server already serves
    // are not counted as failures, and bind errors are dropped, leaving only the count.
    unsigned failed = 0;
    std::string error;
    for (std::size_t i = 1; i < endpoints.size(); ++i)
        if (!server.serves(endpoints[i]) && !server.bind(endpoints[i], service, error)) ++failed;
    return failed;
}

void reportWindow(std::ostream& log, const char* what, const Ipv4Endpoint& base, unsigned failed,
                  std::size_t total) {
    // A window where every port was bound logs nothing.
    if (failed == 0) return;
    log << kProgram << what << " " << formatEndpoint(base) << ": " << failed << " of " << total
        << " neighbouring ports unavailable\n";
}

}  // namespace

OperatorRuntime::OperatorRuntime(const OperatorConfig& config, std::ostream* traceOut)
    : config_(config),
      trace_(traceOut),
      directory_(config_, trace_),
      switch_(config_, trace_),
      balance_(config_, trace_),
      sms_(config_, trace_, timers_),
      mediaSockets_(server_, config_.options.mediaPorts),
      router_(config_, switch_, timers_, mediaSockets_, trace_),
      topUp_(config_, trace_) {
    // The impairment plan is applied before any endpoint is bound.
    if (config_.options.impairment) server_.impair(*config_.options.impairment);
    switch_.setSinkLookup([this](const Ipv4Endpoint& local) { return server_.sinkFor(local); });
    sms_.setSinkLookup([this](const Ipv4Endpoint& local) { return server_.sinkFor(local); });
}

int OperatorRuntime::runOnce(const sigset_t* waitMask) {
    // The wait is capped at the time until the next timer, so due timers run without waiting for
    // traffic.
    const int handled = server_.pollOnce(timers_.msUntilNext(), waitMask);
    timers_.runDue();
    return handled;
}

bool OperatorRuntime::bindRequired(std::ostream& log) {
    struct Required {
        const char* what;
        Ipv4Endpoint endpoint;
        DatagramService* service;
    };
    // The order is switch, override, balance, SMS. An endpoint already served, such as an override
    // equal to the switch, is skipped rather than bound twice. The first failure ends the call and
    // leaves earlier binds in place.
    std::vector<Required> required = {{"the switch", config_.switchEndpoint, &switch_}};
    if (config_.options.switchOverride)
        required.push_back({"the switch override", *config_.options.switchOverride, &switch_});
    required.push_back({"the balance server", config_.balanceEndpoint, &balance_});
    if (config_.options.smsServer)
        required.push_back({"the SMS server", *config_.options.smsServer, &sms_});
    std::string error;
    for (const Required& r : required) {
        if (server_.serves(r.endpoint)) continue;
        if (!server_.bind(r.endpoint, *r.service, error)) {
            log << kProgram << "cannot bind " << r.what << " " << formatEndpoint(r.endpoint) << ": "
                << error << "\n";
            return false;
        }
    }
    return true;
}

void OperatorRuntime::bindSwitchSpread(std::ostream& log) {
    // The first is the switch itself, bound with the required endpoints.
    auto endpoints = switchListenEndpoints(config_);
    // The total excludes the switch itself: five listen endpoints give four neighbours.
    reportWindow(log, "switch", config_.switchEndpoint, bindWindow(server_, endpoints, switch_),
                 endpoints.size() - 1);
}

bool OperatorRuntime::bindDirectory(std::ostream& log) {
    std::size_t bound = 0;
    std::string error;
    for (const Ipv4Endpoint& server : directoryServerEndpoints(config_)) {
        // Directory servers bind after the switch and balance ports, so a clash here only skips
        // that server.
        if (server_.serves(server)) {
            log << kProgram << "directory server " << formatEndpoint(server)
                << " is already a switch or balance port; skipped\n";
            continue;
        }
        if (!server_.bind(server, directory_, error)) {
            log << kProgram << "directory server " << formatEndpoint(server) << " unavailable ("
                << error << "); skipped\n";
            continue;
        }
        ++bound;
        auto window = withPortWindow(server, config_.options.directoryPortWindow);
        // bindWindow skips the window's first entry, so only neighbours are counted.
        reportWindow(log, "directory server", server, bindWindow(server_, window, directory_),
                     window.size() - 1);
    }
    if (bound == 0) log << kProgram << "no directory server could be bound\n";
    return bound > 0;
}

bool OperatorRuntime::bindAll(std::ostream& log) {
    if (!bindRequired(log)) return false;
    // The top-up TCP listener starts only after every required datagram endpoint is bound. A
    // failure here aborts the whole startup.
    if (config_.options.topUpServer && !topUp_.start(*config_.options.topUpServer)) {
        log << kProgram << "cannot listen for the top-up server "
            << formatEndpoint(*config_.options.topUpServer) << " on TCP\n";
        return false;
    }
    bindSwitchSpread(log);
    return bindDirectory(log);
}

}  // namespace talvo::sim
