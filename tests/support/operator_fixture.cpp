/*
 * Gives each fixture its own 128-port loopback block, describes it as a Deployment, writes that to
 * a settings file, and launches the operator on it. The constructor picks a block from the process
 * id and a process-wide counter. start() checks the block by binding each endpoint, writes the
 * file, expands placeholder arguments, and waits for "ready", moving to the next block when the
 * operator exits with code 1. useBlock, the spare helpers and writeDeployment all read base_ and
 * deployment_, so the file and the arguments always match the block of the latest attempt.
 */
#include "tests/support/operator_fixture.h"

#include <unistd.h>

#include <atomic>
#include <fstream>

#include "platform/udp_socket.h"
#include "tests/support/stock_deployment.h"

namespace talvo::test {
namespace {

// Blocks lie below the kernel's ephemeral ports, so the tests' own client sockets never take
// a port a fixture wants, and above the ports a phone draws for itself at its first start.
constexpr unsigned kFirstBase = 20480;
constexpr unsigned kBlockSize = 128;
// The last block ends at port 20480 + 95 × 128 − 1 = 32639, just below 32768, where Linux's
// default ephemeral range begins.
constexpr unsigned kBlocks = 95;
constexpr int kAttempts = 6;

constexpr std::uint16_t kDirectoryOffset = 0;
constexpr std::uint16_t kSwitchOffset = 40;
constexpr std::uint16_t kBalanceOffset = 64;
constexpr std::uint16_t kSpareOffset = 96;

constexpr std::uint32_t kLoopback = 0x7F000001;  // 127.0.0.1

// Counts fixtures made in this process. It is atomic so that fixtures built on different threads
// still draw different blocks.
std::atomic<unsigned> fixturesMade{0};

// Lowercase, space-separated pairs: {0x0a, 0xff} gives "0a ff", and an empty vector gives "".
std::string hexBytes(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        if (!text.empty()) text += ' ';
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

}  // namespace

OperatorFixture::OperatorFixture() : deploymentPath_(dir_.path() + "/talvo-deployment.conf") {
    setStockKeys(deployment_);
    const unsigned pid = static_cast<unsigned>(::getpid());
    const unsigned made = fixturesMade.fetch_add(1);
    // For example, pid 1000 and the first fixture give (7000 + 0) % 95 = 65, so the base is 20480
    // + 65 × 128 = 28800. Each later fixture adds 13 to the index, modulo 95.
    useBlock(
        static_cast<std::uint16_t>(kFirstBase + ((pid * 7 + made * 13) % kBlocks) * kBlockSize));
}

OperatorFixture::~OperatorFixture() {
    stop();
}

std::string OperatorFixture::operatorProgram() {
    return TALVO_BINARY_DIR "/talvo-operator";
}

void OperatorFixture::useBlock(std::uint16_t base) {
    base_ = base;
    for (std::size_t i = 0; i < Deployment::kDirectoryServers; ++i)
        deployment_.directoryServers[i] = {kLoopback + 1 + static_cast<std::uint32_t>(i),
                                           static_cast<std::uint16_t>(base + kDirectoryOffset)};
    deployment_.defaultSwitch = {kLoopback, static_cast<std::uint16_t>(base + kSwitchOffset)};
    deployment_.defaultBalance = {kLoopback, static_cast<std::uint16_t>(base + kBalanceOffset)};
}

Ipv4Endpoint OperatorFixture::directoryServer(std::size_t index) const {
    return deployment_.directoryServers.at(index);
}

Ipv4Endpoint OperatorFixture::spareEndpoint(std::size_t index) const {
    // The index wraps modulo 16, so any index stays inside the block.
    return {kLoopback, static_cast<std::uint16_t>(base_ + kSpareOffset + index % kSpareEndpoints)};
}

std::string OperatorFixture::sparePortRange(std::size_t first, std::size_t last) const {
    return std::to_string(spareEndpoint(first).port) + "-" +
           std::to_string(spareEndpoint(last).port);
}

std::string OperatorFixture::deploymentEnvironment() const {
    return "TALVO_DEPLOYMENT=" + deploymentPath_;
}

// The block is judged busy if any socket fails to open or bind on any of its 15 directory, switch,
// balance and 16 spare endpoints.
bool OperatorFixture::blockIsFree() const {
    std::vector<Ipv4Endpoint> wanted(deployment_.directoryServers.begin(),
                                     deployment_.directoryServers.end());
    wanted.push_back(switchEndpoint());
    wanted.push_back(balanceEndpoint());
    for (std::size_t i = 0; i < kSpareEndpoints; ++i) wanted.push_back(spareEndpoint(i));
    for (const Ipv4Endpoint& e : wanted) {
        UdpSocket probe;
        if (!probe.open() || !probe.bind(e.port, e.address)) return false;
    }
    return true;
}

bool OperatorFixture::writeDeployment() const {
    // Truncation replaces a file written on an earlier attempt for another block. Directory
    // entries are numbered from 1, and keys are written as hex bytes. Success is checked after the
    // flush.
    std::ofstream out(deploymentPath_, std::ios::trunc);
    for (std::size_t i = 0; i < Deployment::kDirectoryServers; ++i)
        out << "directory." << i + 1 << " = " << formatEndpoint(deployment_.directoryServers[i])
            << "\n";
    out << "default_switch = " << formatEndpoint(deployment_.defaultSwitch) << "\n"
        << "default_balance = " << formatEndpoint(deployment_.defaultBalance) << "\n"
        << "first_run_prefix = " << hexBytes(deployment_.firstRunPrefix) << "\n"
        << "first_run_key = " << hexBytes(deployment_.firstRunKey) << "\n"
        << "builtin_key = " << hexBytes(deployment_.builtinKey) << "\n";
    return static_cast<bool>(out.flush());
}

// "@spare-12" gives 12. "@spare-16" and "@spare-x" give nullopt, so start() passes such an
// argument through unchanged.
std::optional<std::size_t> OperatorFixture::spareIndex(const std::string& arg) {
    static constexpr std::string_view kPrefix = "@spare-";
    if (!arg.starts_with(kPrefix)) return std::nullopt;
    std::size_t index = 0;
    for (char c : std::string_view(arg).substr(kPrefix.size())) {
        if (c < '0' || c > '9') return std::nullopt;
        index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    if (index >= kSpareEndpoints) return std::nullopt;
    return index;
}

bool OperatorFixture::start(const std::vector<std::string>& extraArgs,
                            std::chrono::milliseconds timeout) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Each retry moves to the next block index and wraps after the last. For example, base
        // 28800 (index 65) moves to 28928, and index 94 moves to 0.
        if (attempt > 0)
            useBlock(static_cast<std::uint16_t>(
                kFirstBase + ((base_ - kFirstBase) / kBlockSize + 1) % kBlocks * kBlockSize));
        if (!blockIsFree()) continue;
        if (!writeDeployment()) return false;
        std::vector<std::string> args = {"--deployment", deploymentPath_};
        if (trace_) args.push_back("--trace");
        for (const std::string& arg : extraArgs) {
            // Placeholders are expanded on each attempt, because the block may have changed. With
            // base 28800, kMediaPorts becomes "28904-28911".
            if (arg == kMediaPorts)
                args.push_back(sparePortRange(8, kSpareEndpoints - 1));
            else if (auto spare = spareIndex(arg))
                args.push_back(formatEndpoint(spareEndpoint(*spare)));
            else
                args.push_back(arg);
        }
        // A failure to launch ends start() at once, without trying another block.
        if (!process_.start(program_, args)) return false;
        if (process_.waitForLine([](const std::string& l) { return l == "ready"; }, timeout))
            return true;
        // Exit code 1: a port was taken between the check and the bind.
        if (process_.stop() != 1) return false;
    }
    return false;
}

int OperatorFixture::stop() {
    return process_.stop();
}

}  // namespace talvo::test
