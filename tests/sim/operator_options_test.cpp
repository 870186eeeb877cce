/*
 * Checks how the operator reads its command line: the defaults with no arguments, each option's
 * value in both the separate and the --name=value forms, the top-up failure specs and --help. A
 * final list of inputs must each be refused with an error message. Most tests go through
 * parsedOptions from the test support, while the refusal test calls parseOperatorOptions directly
 * to see both its result and its error.
 */
#include "sim/operator_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sim/sim_test_support.h"

namespace talvo::sim {
namespace {

using test::parsedOptions;

// With no arguments two accounts exist, and wiring is off although a prefix and a key are preset.
// Challenges are 401 with qop, and neither a switch endpoint nor a signalling mode is set.
TEST(OperatorOptionsTest, DefaultsKnowTwoAccountsAndAnnounceNoWire) {
    OperatorOptions o = parsedOptions({});
    ASSERT_EQ(o.accounts.size(), 2u);
    EXPECT_EQ(o.accounts[0].user, "1001");
    EXPECT_EQ(o.accounts[1].user, "1002");
    EXPECT_EQ(o.accounts[1].pin, "1234");
    EXPECT_EQ(o.accounts[1].balance, "12.50");
    EXPECT_EQ(o.wireMode, WireMode::Off);
    EXPECT_FALSE(o.wirePrefix.empty());
    EXPECT_FALSE(o.wireKey.empty());
    EXPECT_EQ(o.challengeStatus, 401);
    EXPECT_TRUE(o.challengeQop);
    EXPECT_EQ(o.billing, BillingHeader::Orva);
    EXPECT_EQ(o.ivrNumber, "111");
    EXPECT_EQ(o.incomingCalls, 1);
    EXPECT_EQ(o.directoryPortWindow, 32u);
    EXPECT_FALSE(o.signallingMode);
    EXPECT_FALSE(o.switchEndpoint);
    EXPECT_TRUE(o.announceBalance);
}

TEST(OperatorOptionsTest, GivenAccountsReplaceTheDefaults) {
    // Any --account replaces both defaults. The form is user:pin:balance, where "2002:" gives an
    // empty pin and a missing balance falls back to 12.50.
    OperatorOptions o = parsedOptions({"--account", "2001:99:3.75", "--account=2002:"});
    ASSERT_EQ(o.accounts.size(), 2u);
    EXPECT_EQ(o.accounts[0].user, "2001");
    EXPECT_EQ(o.accounts[0].pin, "99");
    EXPECT_EQ(o.accounts[0].balance, "3.75");
    EXPECT_EQ(o.accounts[1].pin, "");
    EXPECT_EQ(o.accounts[1].balance, "12.50");
}

TEST(OperatorOptionsTest, ReadsEveryKindOfValue) {
    // Hex byte strings accept colons and spaces between pairs, so "01:02 03" reads as 1, 2, 3 and
    // "0a0b" as 10, 11. An empty --wire-suffix is accepted, though an empty --wire-prefix is
    // refused below. --opaque, --rtp-dup, --no-balance and the other flags take no value.
    OperatorOptions o = parsedOptions({"--signalling-mode",
                                       "2",
                                       "--wire",
                                       "xor",
                                       "--wire-prefix",
                                       "01:02 03",
                                       "--wire-key=0a0b",
                                       "--wire-suffix",
                                       "",
                                       "--challenge",
                                       "407",
                                       "--qop",
                                       "none",
                                       "--opaque",
                                       "--billing",
                                       "porta",
                                       "--min-expires",
                                       "120",
                                       "--require-expires",
                                       "90",
                                       "--switch",
                                       "10.1.2.3:5070",
                                       "--no-balance",
                                       "--override",
                                       "127.0.0.9:7000",
                                       "--ivr",
                                       "222",
                                       "--banner",
                                       "Hello there",
                                       "--frames-per-packet",
                                       "0",
                                       "--jitter-depth",
                                       "9",
                                       "--rtp-dup",
                                       "--media-prefix",
                                       "ff",
                                       "--incoming-calls",
                                       "0",
                                       "--server-list",
                                       "127.0.0.20:4001,127.0.0.21:4002",
                                       "--silent-switch",
                                       "--relay-directory",
                                       "--directory-port-window",
                                       "5",
                                       "--trace"});
    EXPECT_EQ(o.signallingMode, 2);
    EXPECT_EQ(o.wireMode, WireMode::Xor);
    EXPECT_EQ(o.wirePrefix, (Bytes{1, 2, 3}));
    EXPECT_EQ(o.wireKey, (Bytes{10, 11}));
    EXPECT_TRUE(o.wireSuffix.empty());
    EXPECT_EQ(o.challengeStatus, 407);
    EXPECT_FALSE(o.challengeQop);
    EXPECT_TRUE(o.challengeOpaque);
    EXPECT_EQ(o.billing, BillingHeader::Porta);
    EXPECT_EQ(o.minExpires, 120u);
    EXPECT_EQ(o.requireExpires, 90u);
    EXPECT_EQ(formatEndpoint(*o.switchEndpoint), "10.1.2.3:5070");
    EXPECT_FALSE(o.announceBalance);
    EXPECT_EQ(formatEndpoint(*o.switchOverride), "127.0.0.9:7000");
    EXPECT_EQ(o.ivrNumber, "222");
    EXPECT_EQ(o.banner, "Hello there");
    // 0 frames per packet is accepted, while 65536 is refused below.
    EXPECT_EQ(o.framesPerPacket, 0);
    EXPECT_EQ(o.jitterDepth, 9);
    EXPECT_TRUE(o.rtpDup);
    // Setting --rtp-dup leaves rtpRand off.
    EXPECT_FALSE(o.rtpRand);
    EXPECT_EQ(o.mediaPrefix, (Bytes{0xff}));
    EXPECT_EQ(o.incomingCalls, 0);
    ASSERT_EQ(o.serverList.size(), 2u);
    EXPECT_EQ(formatEndpoint(o.serverList[1]), "127.0.0.21:4002");
    EXPECT_TRUE(o.silentSwitch);
    EXPECT_TRUE(o.relayDirectory);
    EXPECT_EQ(o.directoryPortWindow, 5u);
    EXPECT_TRUE(o.trace);
}

// The top-up server's failures: one that never reads, and one that fails a step of the
// dialogue in one of three ways.
TEST(OperatorOptionsTest, TopUpFailuresName) {
    // topUpFailAt 0 stands for no failure set.
    EXPECT_FALSE(parsedOptions({}).topUpNoRead);
    EXPECT_EQ(parsedOptions({}).topUpFailAt, 0);
    EXPECT_TRUE(parsedOptions({"--topup-no-read"}).topUpNoRead);
    struct Case {
        const char* value;
        std::uint16_t type;
        TopUpFailure failure;
    };
    // Each value is step:failure. Each step name maps to the type number shown, and the failure to
    // Close, Reset or Silent.
    const Case cases[] = {
        {"login:close", 0x010A, TopUpFailure::Close},
        {"answer:reset", 0x020F, TopUpFailure::Reset},
        {"country:silent", 0x010B, TopUpFailure::Silent},
        {"price:close", 0x010C, TopUpFailure::Close},
        {"request:reset", 0x010D, TopUpFailure::Reset},
        {"status:silent", 0x010E, TopUpFailure::Silent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        OperatorOptions o = parsedOptions({"--topup-fail", c.value});
        EXPECT_EQ(o.topUpFailAt, c.type);
        EXPECT_EQ(o.topUpFailure, c.failure);
    }
}

TEST(OperatorOptionsTest, HelpStopsParsing) {
    // --help ends the parsing, so the unknown option after it is never reached.
    OperatorOptions o = parsedOptions({"--help", "--no-such-option"});
    EXPECT_TRUE(o.help);
    const std::string usage = operatorUsage();
    // The usage text must name each of these options.
    for (const char* name : {"--deployment", "--account", "--wire-key", "--relay-directory",
                             "--directory-port-window", "--trace"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
}

// Ports in --server-list are refused when either of their bytes is zero: 200 is 0x00C8 and 4096 is
// 0x1000.
TEST(OperatorOptionsTest, RejectsValuesThePhoneCouldNotTakeOrTheOperatorCannotServe) {
    // Each entry must fail. The list covers a flag given a value (--trace=1), an account missing
    // its pin separator or its user, and a balance with a comma or no leading digit. It also
    // covers a repeated user, overlong texts, hex with a bad digit or an odd digit count, numbers
    // out of range, and an endpoint without a port, with a hostname or with port 0. Last come an
    // empty item in --server-list and top-up specs with no failure, an unknown step or an unknown
    // failure.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--trace=1"},
        {"--account"},
        {"--account", "1001"},
        {"--account", ":1234"},
        {"--account", "1001:1234:12,50"},
        {"--account", "1001:1234:.5"},
        {"--account", "1001:1", "--account", "1001:2"},
        {"--account", std::string(50, 'u') + ":1"},
        {"--signalling-mode", "3"},
        {"--wire", "rot13"},
        {"--wire-prefix", ""},
        {"--wire-prefix", "0g"},
        {"--wire-prefix", "123"},
        {"--wire-prefix", std::string(100, 'a')},
        {"--wire-key", std::string(42, '1')},
        {"--challenge", "403"},
        {"--qop", "auth-int"},
        {"--billing", "other"},
        {"--min-expires", "-1"},
        {"--require-expires", "86401"},
        {"--switch", "127.0.0.1"},
        {"--switch", "localhost:75"},
        {"--switch", "127.0.0.1:0"},
        {"--ivr", ""},
        {"--ivr", "1234567890123456"},
        {"--banner", std::string(50, 'b')},
        {"--banner", "line\nbreak"},
        {"--frames-per-packet", "65536"},
        {"--media-prefix", std::string(104, 'a')},
        {"--incoming-calls", "2"},
        {"--server-list", "127.0.0.20:4001,"},
        {"--server-list", "127.0.0.20:200"},   // high byte zero
        {"--server-list", "127.0.0.20:4096"},  // low byte zero
        {"--directory-port-window", "201"},
        {"--topup-fail", "price"},
        {"--topup-fail", "quote:close"},
        {"--topup-fail", "price:hang"},
    };
    // Parses each set into a fresh options object, so no earlier entry can affect the next.
    for (const auto& args : bad) {
        OperatorOptions options;
        std::string error;
        EXPECT_FALSE(parseOperatorOptions(args, options, error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
}

}  // namespace
}  // namespace talvo::sim
