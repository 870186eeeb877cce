// Everything a sender can put in front of the substitute operator: directory requests, SIP
// and text registrations to the switch, balance queries, each under every wire transform the
// operator expects. The first byte picks the service and the operator's configuration.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/balance_query.h"
#include "sim/balance_service.h"
#include "sim/digest_check.h"
#include "sim/directory_service.h"
#include "sim/operator_options.h"
#include "sim/sip_datagram.h"
#include "sim/switch_service.h"
#include "sim/text_registration.h"

namespace {

using namespace talvo;
using namespace talvo::sim;

class DiscardingSink : public DatagramSink {
  public:
    void send(const Ipv4Endpoint&, const std::uint8_t*, std::size_t) override {}
};

Deployment fuzzDeployment() {
    Deployment d;
    for (std::size_t i = 0; i < Deployment::kDirectoryServers; ++i)
        d.directoryServers[i] = {0x7F000002u + static_cast<std::uint32_t>(i),
                                 Deployment::kDirectoryPorts[i]};
    d.defaultSwitch = {0x7F000001, 75};
    d.defaultBalance = {0x7F000001, 316};
    d.firstRunPrefix = {0x54, 0x56, 0x31, 0x2f, 0x0a};
    d.firstRunKey = {0x3a, 0x17, 0x5c, 0x08, 0x61, 0x2d, 0x4e, 0x13, 0x70, 0x25};
    d.builtinKey = {0x11, 0x2b, 0x05, 0x3c, 0x19, 0x47, 0x0e};
    return d;
}

// One operator per configuration; the trace is on so its formatting is exercised too.
struct Operator {
    explicit Operator(const std::vector<std::string>& args)
        : config(makeConfig(args)),
          directory(config, trace),
          switchService(config, trace),
          balance(config, trace) {}

    static OperatorConfig makeConfig(const std::vector<std::string>& args) {
        OperatorOptions options;
        std::string error;
        parseOperatorOptions(args, options, error);
        return makeOperatorConfig(options, fuzzDeployment());
    }

    OperatorConfig config;
    std::ostringstream traceText;
    OperatorTrace trace{&traceText};
    DirectoryService directory;
    SwitchService switchService;
    BalanceService balance;
};

std::vector<std::unique_ptr<Operator>>& operators() {
    static std::vector<std::unique_ptr<Operator>> all = [] {
        std::vector<std::unique_ptr<Operator>> made;
        made.push_back(std::make_unique<Operator>(std::vector<std::string>{}));
        made.push_back(std::make_unique<Operator>(
            std::vector<std::string>{"--wire", "add", "--signalling-mode", "2", "--relay-directory",
                                     "--opaque", "--require-expires", "100"}));
        made.push_back(std::make_unique<Operator>(std::vector<std::string>{
            "--wire", "xor", "--challenge", "407", "--qop", "none", "--signalling-mode", "1"}));
        return made;
    }();
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    ++data;
    --size;
    Operator& op = *operators()[(selector >> 2) % operators().size()];
    DiscardingSink sink;
    const Datagram in{data,
                      size,
                      {0x7F000001, static_cast<std::uint16_t>(1000 + (selector & 0x30))},
                      {0x7F000001, 75}};
    switch (selector & 3) {
        case 0:
            op.directory.onDatagram(in, sink);
            break;
        case 1:
            op.switchService.onDatagram(in, sink);
            break;
        case 2:
            op.balance.onDatagram(in, sink);
            break;
        default:
            parseSipDatagram(data, size);
            parseTextRegistration(data, size);
            parseBalanceQuery(data, size);
            parseDigestCredentials(std::string_view(reinterpret_cast<const char*>(data), size));
            break;
    }
    op.traceText.str("");
    return 0;
}
