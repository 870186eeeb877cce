// The ports the operator listens on, as a user meets them: the local deployment that
// scripts/run.sh uses needs no special rights, and a port another program holds stops the
// start with the reason instead of a "ready" that nothing stands behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/deployment.h"
#include "platform/udp_socket.h"
#include "sim/operator_endpoints.h"
#include "tests/support/child_process.h"
#include "tests/support/operator_fixture.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

constexpr unsigned kDirectoryPortWindow = 32;  // the operator's default
constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr const char* kNobody = "65534";

std::string localDeploymentPath() {
    return TALVO_BINARY_DIR "/talvo-deployment-local.conf";
}

// `command` through the shell with standard error merged into the output, as a user without
// rights when the test runs as root and such a user can reach the build.
bool startUnprivileged(test::ChildProcess& process, const std::vector<std::string>& command) {
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" 2>&1"};
    args.insert(args.end(), command.begin(), command.end());
    if (::geteuid() != 0 || ::access(kSetpriv, X_OK) != 0) return process.start("/bin/sh", args);
    const std::vector<std::string> asNobody = {"--reuid", kNobody,          "--regid",
                                               kNobody,   "--clear-groups", "/bin/sh"};
    test::ChildProcess probe;
    std::vector<std::string> probeArgs = asNobody;
    probeArgs.insert(probeArgs.end(),
                     {"-c", "test -x \"$0\" && test -r \"$1\"",
                      test::OperatorFixture::operatorProgram(), localDeploymentPath()});
    if (!probe.start(kSetpriv, probeArgs) || probe.waitForExit(10s) != 0)
        return process.start("/bin/sh", args);
    std::vector<std::string> all = asNobody;
    all.insert(all.end(), args.begin(), args.end());
    return process.start(kSetpriv, all);
}

bool endpointFree(const Ipv4Endpoint& endpoint) {
    UdpSocket probe;
    return probe.open() && probe.bind(endpoint.port, endpoint.address);
}

TEST(OperatorPortsTest, TheLocalDeploymentNeedsNoRights) {
    Deployment local;
    std::string error;
    ASSERT_TRUE(loadDeployment(localDeploymentPath(), local, error)) << error;
    sim::OperatorOptions options = sim::defaultOperatorOptions();
    const sim::OperatorConfig config = sim::makeOperatorConfig(options, local);
    std::vector<Ipv4Endpoint> all = sim::switchListenEndpoints(config);
    all.push_back(config.balanceEndpoint);
    for (const Ipv4Endpoint& server : sim::directoryServerEndpoints(config)) {
        auto window = sim::withPortWindow(server, kDirectoryPortWindow);
        EXPECT_EQ(window.size(), kDirectoryPortWindow + 1) << formatEndpoint(server);
        all.insert(all.end(), window.begin(), window.end());
    }
    for (const Ipv4Endpoint& endpoint : all)
        EXPECT_GE(endpoint.port, 1024) << formatEndpoint(endpoint);

    if (!endpointFree(config.switchEndpoint) || !endpointFree(config.balanceEndpoint))
        GTEST_SKIP() << "an operator on the local deployment runs already";
    test::ChildProcess op;
    ASSERT_TRUE(startUnprivileged(
        op, {test::OperatorFixture::operatorProgram(), "--deployment", localDeploymentPath()}));
    EXPECT_TRUE(op.waitForLine([](const std::string& line) { return line == "ready"; }, 10s));
    EXPECT_EQ(op.stop(), 0);
}

TEST(OperatorPortsTest, APortHeldElsewhereStopsTheStartWithTheReason) {
    test::OperatorFixture first;
    ASSERT_TRUE(first.start());
    // A start on the first operator's settings must end with exit code 1, the reason naming
    // `what` at `endpoint`, and no "ready".
    auto expectRefused = [&first](const std::string& what, const Ipv4Endpoint& endpoint) {
        test::ChildProcess op;
        ASSERT_TRUE(op.start(
            "/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>&1", test::OperatorFixture::operatorProgram(),
                        "--deployment", first.deploymentPath()}));
        EXPECT_EQ(op.waitForExit(10s), 1);
        const std::string reason = "talvo-operator: cannot bind " + what + " " +
                                   formatEndpoint(endpoint) + ": Address already in use";
        EXPECT_TRUE(op.waitForLine(reason, 1s)) << reason;
        for (const std::string& line : op.lines()) EXPECT_NE(line, "ready");
    };

    // A second operator on the same settings finds the first one's switch.
    expectRefused("the switch", first.switchEndpoint());
    // Any program holding the balance server's port stops it as well.
    EXPECT_EQ(first.stop(), 0);
    UdpSocket holder;
    ASSERT_TRUE(holder.open() &&
                holder.bind(first.balanceEndpoint().port, first.balanceEndpoint().address));
    expectRefused("the balance server", first.balanceEndpoint());
}

}  // namespace
}  // namespace talvo
