#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sim/datagram_service.h"
#include "sim/operator_config.h"
#include "sim/operator_options.h"
#include "sim/wire_profile.h"
#include "sip/wire_transform.h"
#include "tests/support/stock_deployment.h"

// Shared pieces of the operator's in-process tests: a deployment, a configuration built from
// command-line arguments, and a sink that keeps what a service sends.
namespace talvo::sim::test {

inline constexpr std::uint32_t kLoopback = 0x7F000001;

// The options `args` give; a test failure when they are refused.
inline OperatorOptions parsedOptions(const std::vector<std::string>& args) {
    OperatorOptions options;
    std::string error;
    EXPECT_TRUE(parseOperatorOptions(args, options, error)) << error;
    return options;
}

inline OperatorConfig testConfig(const std::vector<std::string>& args = {}) {
    return makeOperatorConfig(parsedOptions(args), talvo::test::stockDeployment());
}

struct SentDatagram {
    Ipv4Endpoint to;
    Bytes data;

    std::string text() const { return std::string(data.begin(), data.end()); }
};

class RecordingSink : public DatagramSink {
  public:
    void send(const Ipv4Endpoint& to, const std::uint8_t* data, std::size_t size) override {
        sent.push_back({to, Bytes(data, data + size)});
    }
    std::vector<SentDatagram> sent;
};

inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

inline const Ipv4Endpoint kPhone{kLoopback, 1041};

// Hands `bytes` to `service` as if sent by `from` to `local`.
inline void deliver(DatagramService& service, DatagramSink& sink, const Bytes& bytes,
                    const Ipv4Endpoint& local, const Ipv4Endpoint& from = kPhone) {
    Datagram in{bytes.data(), bytes.size(), from, local};
    service.onDatagram(in, sink);
}

// The datagram the phone sends for `text` in `wire`, as its send path wraps it.
inline Bytes phoneSends(const WireSettings& wire, const Bytes& text) {
    Bytes out;
    wrapForSend(wire, text.data(), text.size(), out);
    return out;
}
inline Bytes phoneSends(const WireProfile& profile, const Bytes& text) {
    return phoneSends(profile.settings(), text);
}

// What the phone's receive path reads from `datagram` in `profile`.
inline Bytes phoneReads(const WireProfile& profile, Bytes datagram) {
    datagram.resize(unwrapReceived(profile.settings(), datagram.data(), datagram.size()));
    return datagram;
}

}  // namespace talvo::sim::test
