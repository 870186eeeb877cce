#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/deployment.h"
#include "sim/datagram_service.h"
#include "sim/operator_config.h"
#include "sim/operator_options.h"

// Shared pieces of the operator's in-process tests: a deployment, a configuration built from
// command-line arguments, and a sink that keeps what a service sends.
namespace talvo::sim::test {

inline constexpr std::uint32_t kLoopback = 0x7F000001;

inline Deployment testDeployment() {
    Deployment d;
    for (std::size_t i = 0; i < Deployment::kDirectoryServers; ++i)
        d.directoryServers[i] = {kLoopback + 1 + static_cast<std::uint32_t>(i),
                                 Deployment::kDirectoryPorts[i]};
    d.defaultSwitch = {kLoopback, 75};
    d.defaultBalance = {kLoopback, 316};
    d.firstRunPrefix = {0x54, 0x56, 0x31, 0x2f, 0x0a};
    d.firstRunKey = {0x3a, 0x17, 0x5c, 0x08, 0x61, 0x2d, 0x4e, 0x13, 0x70, 0x25};
    d.builtinKey = {0x11, 0x2b, 0x05, 0x3c, 0x19, 0x47, 0x0e};
    return d;
}

// The options `args` give; a test failure when they are refused.
inline OperatorOptions parsedOptions(const std::vector<std::string>& args) {
    OperatorOptions options;
    std::string error;
    EXPECT_TRUE(parseOperatorOptions(args, options, error)) << error;
    return options;
}

inline OperatorConfig testConfig(const std::vector<std::string>& args = {}) {
    return makeOperatorConfig(parsedOptions(args), testDeployment());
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

}  // namespace talvo::sim::test
