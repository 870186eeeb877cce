/*
 * Checks the lists of endpoints the operator derives: a window of ports above a base, the switch's
 * listen set with and without an override, and the directory servers taken from a built-in table
 * and a pushed list.
 */
#include "sim/operator_endpoints.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/sim/sim_test_support.h"

namespace talvo::sim {
namespace {

using test::testConfig;

// Matches by formatted address:port text.
bool contains(const std::vector<Ipv4Endpoint>& list, const std::string& endpoint) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Ipv4Endpoint& e) { return formatEndpoint(e) == endpoint; });
}

TEST(OperatorEndpointsTest, WindowsStopAtTheLastPort) {
    // A window of 32 covers the base and 32 ports above it, 3478 to 3510. From 65530 it stops at
    // 65535, giving 6, and a window of 0 keeps the base alone.
    auto window = withPortWindow({test::kLoopback, 3478}, 32);
    ASSERT_EQ(window.size(), 33u);
    EXPECT_EQ(window.front().port, 3478);
    EXPECT_EQ(window.back().port, 3510);
    EXPECT_EQ(withPortWindow({test::kLoopback, 65530}, 32).size(), 6u);
    EXPECT_EQ(withPortWindow({test::kLoopback, 75}, 0).size(), 1u);
}

TEST(OperatorEndpointsTest, SwitchListensWhereTheXorTransformSends) {
    auto plain = switchListenEndpoints(testConfig({"--switch", "127.0.0.1:5060"}));
    EXPECT_EQ(plain.size(), 22u);
    EXPECT_TRUE(contains(plain, "127.0.0.1:5062"));
    EXPECT_TRUE(contains(plain, "127.0.0.1:5081"));

    auto overridden = switchListenEndpoints(testConfig({"--override", "127.0.0.9:7000"}));
    EXPECT_TRUE(contains(overridden, "127.0.0.9:7000"));
    // The phone keeps the override's address but draws the port from the switch's.
    EXPECT_TRUE(contains(overridden, "127.0.0.9:77"));
    EXPECT_TRUE(contains(overridden, "127.0.0.9:96"));
    // Besides the switch's own 22, the override adds its own endpoint and a second set of 22 at
    // its address.
    EXPECT_EQ(overridden.size(), 22u + 1u + 22u);
}

TEST(OperatorEndpointsTest, DirectoryServersAreTheTableThenThePushedList) {
    auto servers =
        directoryServerEndpoints(testConfig({"--server-list", "127.0.0.20:4101,127.0.0.2:3478"}));
    ASSERT_EQ(servers.size(), 16u);  // a pushed server already in the table counts once
    EXPECT_EQ(formatEndpoint(servers[0]), "127.0.0.2:3478");
    EXPECT_EQ(formatEndpoint(servers[14]), "127.0.0.16:75");
    EXPECT_EQ(formatEndpoint(servers[15]), "127.0.0.20:4101");
}

}  // namespace
}  // namespace talvo::sim
