#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/deployment.h"
#include "platform/ipv4.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace talvo::test {

// A talvo-operator of the test's own: a deployment settings file in a fresh directory whose
// servers sit on loopback ports no other test uses, and the operator started on it. Every
// fixture takes a block of 128 ports (chosen from the process id and a counter, and checked
// free) laid out so that the directory's port windows and the switch's spread of ports stay
// inside the block:
//   directory servers  127.0.0.2 .. 127.0.0.16, all on port B (window B+1 .. B+32)
//   switch             127.0.0.1:B+40 (spread B+41 .. B+61)
//   balance server     127.0.0.1:B+64
//   spare endpoints    127.0.0.1:B+96 .. B+111 (no zero byte in the port)
// The phone under test finds the same servers when its environment holds
// deploymentEnvironment().
class OperatorFixture {
  public:
    static constexpr std::size_t kSpareEndpoints = 16;
    // An argument of start() that stands for the ports of spare endpoints 8 to 15 of the block
    // the operator ends up on ("FIRST-LAST"), for --media-ports: the block can change while
    // the operator is started.
    static constexpr const char* kMediaPorts = "@media-ports";
    // An argument of start() that stands for spare endpoint 0 ("ADDR:PORT"), for a server the
    // test announces (--sms, --topup); "@spare-N" stands for spare endpoint N.
    static constexpr const char* kFirstSpare = "@spare-0";

    OperatorFixture();
    ~OperatorFixture();
    OperatorFixture(const OperatorFixture&) = delete;
    OperatorFixture& operator=(const OperatorFixture&) = delete;

    // Writes the deployment file and starts the operator with "--deployment FILE --trace" and
    // `extraArgs` (kMediaPorts replaced), waiting for its "ready" line. When the operator cannot
    // bind its ports it moves to another block and tries again. False when it never became ready.
    bool start(const std::vector<std::string>& extraArgs = {},
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Stops the operator (SIGTERM) and returns its exit code.
    int stop();

    // The operator's output: "ready", then the trace blocks.
    ChildProcess& process() { return process_; }
    const Deployment& deployment() const { return deployment_; }
    const std::string& deploymentPath() const { return deploymentPath_; }
    // "TALVO_DEPLOYMENT=<path>": the environment entry that points a phone at this operator.
    std::string deploymentEnvironment() const;
    // A directory for the test's own files (a home directory for the phone, for instance).
    const std::string& directory() const { return dir_.path(); }

    Ipv4Endpoint directoryServer(std::size_t index) const;  // 0 .. 14, in table order
    Ipv4Endpoint switchEndpoint() const { return deployment_.defaultSwitch; }
    Ipv4Endpoint balanceEndpoint() const { return deployment_.defaultBalance; }
    // Free endpoints of the block for servers a test announces itself (--override, --sms,
    // --topup, --server-list entries); index 0 .. kSpareEndpoints - 1.
    Ipv4Endpoint spareEndpoint(std::size_t index) const;
    // "FIRST-LAST": the ports of spare endpoints `first` to `last`, for --media-ports.
    std::string sparePortRange(std::size_t first, std::size_t last) const;

    // The program the fixture starts.
    static std::string operatorProgram();
    // For the next start(): another program than the build's, and whether it prints every
    // datagram (--trace; on by default, the tests read it).
    void useProgram(std::string program) { program_ = std::move(program); }
    void traceDatagrams(bool on) { trace_ = on; }

  private:
    // N of an argument "@spare-N", or nullopt for any other argument.
    static std::optional<std::size_t> spareIndex(const std::string& arg);
    void useBlock(std::uint16_t base);
    bool blockIsFree() const;
    bool writeDeployment() const;

    TempDir dir_;
    std::string deploymentPath_;
    Deployment deployment_;
    std::uint16_t base_ = 0;
    std::string program_ = operatorProgram();
    bool trace_ = true;
    ChildProcess process_;
};

}  // namespace talvo::test
