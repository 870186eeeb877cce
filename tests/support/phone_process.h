#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/operator_fixture.h"

namespace talvo::test {

// A console phone (talvo-phone --console) with a home directory of its own, pointed at an
// operator fixture's deployment.
class PhoneProcess {
  public:
    // `home` must exist; `args` follow "--console"; `environment` ("NAME=value") is added to
    // the phone's.
    bool start(const OperatorFixture& op, const std::string& home,
               const std::vector<std::string>& args,
               const std::vector<std::string>& environment = {});
    // The next output line containing `text`, or empty on timeout (with the output so far
    // printed to the test log).
    bool waitFor(const std::string& text,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool command(const std::string& line) { return process_.writeLine(line); }
    // The command's answer: the lines from the next one that starts with `prefix` up to and
    // including the first that starts with `last` (empty, with the output so far printed to the
    // test log, when it does not come within `timeout`).
    std::vector<std::string> ask(const std::string& line, const std::string& prefix,
                                 const std::string& last,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ChildProcess& process() { return process_; }
    std::string output() const;

    static std::string program();
    // For the next start(): another program than the build's talvo-phone.
    void useProgram(std::string program) { program_ = std::move(program); }

  private:
    std::string program_ = program();
    ChildProcess process_;
};

// Size of a file, or -1 when it does not exist.
long fileSize(const std::string& path);

}  // namespace talvo::test
