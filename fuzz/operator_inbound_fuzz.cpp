// Everything a sender can put in front of the substitute operator: directory requests, SIP
// and text registrations to the switch, balance queries, each under every wire transform the
// operator expects. The first byte picks the service and the operator's configuration.
//
// A first byte with its two high bits set runs a call sequence instead: a fresh switch with
// its call router and three registered phones (1001, 1002, 1003) gets the datagrams that
// follow, each as [head][two length bytes, high first][bytes]: head % 3 picks the sending phone,
// head & 4 sends to the newest media socket of a test number instead of the switch, head & 8 first
// moves the clock on by (head >> 4) * 250 ms and runs the timers that fall due.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/balance_query.h"
#include "sim/balance_service.h"
#include "sim/call_router.h"
#include "sim/digest_check.h"
#include "sim/directory_service.h"
#include "sim/media_sockets.h"
#include "sim/operator_options.h"
#include "sim/sip_datagram.h"
#include "sim/switch_service.h"
#include "sim/text_registration.h"
#include "sim/timer_queue.h"
#include "sip/text_registration.h"
#include "tests/support/stock_deployment.h"

namespace {

using namespace talvo;
using namespace talvo::sim;

class DiscardingSink : public DatagramSink {
  public:
    void send(const Ipv4Endpoint&, const std::uint8_t*, std::size_t) override {}
};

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
        return makeOperatorConfig(options, talvo::test::stockDeployment());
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

// Media sockets that exist only as the services they would feed.
class MediaTable : public MediaSockets {
  public:
    std::optional<Ipv4Endpoint> open(std::uint32_t address, DatagramService& service) override {
        if (open_.size() >= 8) return std::nullopt;
        const Ipv4Endpoint local{address, nextPort_++};
        open_[local.port] = &service;
        return local;
    }
    void close(const Ipv4Endpoint& local) override { open_.erase(local.port); }
    DatagramSink* sink(const Ipv4Endpoint& local) override {
        return open_.count(local.port) ? &discard_ : nullptr;
    }
    void deliver(const Datagram& in) {
        if (open_.empty()) return;
        Datagram to = in;
        to.local = {0x7F000001, open_.rbegin()->first};
        open_.rbegin()->second->onDatagram(to, discard_);
    }

  private:
    std::map<std::uint16_t, DatagramService*> open_;
    std::uint16_t nextPort_ = 40000;
    DiscardingSink discard_;
};

const std::vector<std::vector<std::string>>& callConfigurations() {
    static const std::vector<std::vector<std::string>> all = {
        {"--account", "1001:1234", "--account", "1002:1234", "--account", "1003:1234"},
        {"--account", "1001:1234", "--account", "1002:1234", "--account", "1003:1234",
         "--record-route", "strict", "--notify-after-answer", "--early-media", "both", "--rate",
         "0.02", "--talk-time", "125", "--answer-delay", "500"},
        {"--account", "1001:1234", "--account", "1002:1234", "--account", "1003:1234", "--wire",
         "xor", "--invite-challenge", "407", "--record-route", "loose", "--early-media", "183",
         "--ivr", "1003"},
    };
    return all;
}

constexpr std::uint16_t kPhonePorts[3] = {1041, 1042, 1043};

// A switch of its own for each call sequence, so that one input's calls do not linger into
// the next.
struct CallArena {
    explicit CallArena(const std::vector<std::string>& args) : config(Operator::makeConfig(args)) {
        switchService.setSinkLookup([this](const Ipv4Endpoint&) { return &sink; });
        for (int i = 0; i < 3; ++i) {
            const std::string user = "100" + std::to_string(i + 1);
            const std::string text = buildTextRegistration(user, user, "1234", false);
            send(i, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), false);
        }
    }
    void send(int phone, const std::uint8_t* data, std::size_t size, bool toMedia) {
        const Datagram in{data, size, {0x7F000001, kPhonePorts[phone]}, {0x7F000001, 75}};
        if (toMedia)
            media.deliver(in);
        else
            switchService.onDatagram(in, sink);
    }

    OperatorConfig config;
    std::ostringstream traceText;
    OperatorTrace trace{&traceText};
    std::int64_t now = 0;
    TimerQueue timers{[this] { return now; }};
    MediaTable media;
    DiscardingSink sink;
    SwitchService switchService{config, trace};
    CallRouter router{config, switchService, timers, media, trace};
};

void runCallSequence(std::uint8_t selector, const std::uint8_t* data, std::size_t size) {
    const auto& configs = callConfigurations();
    CallArena arena(configs[(selector >> 2) % configs.size()]);
    while (size >= 3) {
        const std::uint8_t head = data[0];
        const std::size_t length = std::min<std::size_t>(data[1] << 8 | data[2], size - 3);
        if (head & 8) {
            arena.now += (head >> 4) * 250;
            arena.timers.runDue();
        }
        arena.send(head % 3, data + 3, length, (head & 4) != 0);
        data += 3 + length;
        size -= 3 + length;
    }
    // Whatever was left running ends with the arena, timers included.
    arena.now += CallRouter::kLingerMs;
    arena.timers.runDue();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    ++data;
    --size;
    if ((selector & 0xC0) == 0xC0) {
        runCallSequence(selector, data, size);
        return 0;
    }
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
