/*
 * Drives a console phone child process for tests. start puts "--console" ahead of the caller's
 * arguments, and puts HOME and the fixture's deployment entry ahead of the caller's environment
 * entries, then hands both to the ChildProcess. ask writes a command and polls the process's
 * collected output from the point just before the write. It gathers matching lines until a
 * terminating line arrives or the deadline passes. output joins every collected line for failure
 * messages, and fileSize reports a file's size through stat.
 */
#include "tests/support/phone_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

namespace talvo::test {

std::string PhoneProcess::program() {
    return std::string(TALVO_BINARY_DIR) + "/talvo-phone";
}

bool PhoneProcess::start(const OperatorFixture& op, const std::string& home,
                         const std::vector<std::string>& args,
                         const std::vector<std::string>& environment) {
    std::vector<std::string> all = {"--console"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> env = {"HOME=" + home, op.deploymentEnvironment()};
    env.insert(env.end(), environment.begin(), environment.end());
    return process_.start(program_, all, env);
}

bool PhoneProcess::waitFor(const std::string& text, std::chrono::milliseconds timeout) {
    return process_.waitForLine(text, timeout).has_value();
}

std::vector<std::string> PhoneProcess::ask(const std::string& line, const std::string& prefix,
                                           const std::string& last,
                                           std::chrono::milliseconds timeout) {
    // Taking the line count before writing the command keeps earlier output, including answers to
    // previous commands, out of the result.
    std::size_t mark = process_.lines().size();
    command(line);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::vector<std::string> lines = process_.lines();
        std::vector<std::string> found;
        // Each poll rescans a fresh snapshot from the mark and rebuilds found, so no line is
        // collected twice; a line starting with both last and prefix ends the answer and is added
        // once.
        for (std::size_t at = mark; at < lines.size(); ++at) {
            if (lines[at].starts_with(last)) {
                found.push_back(lines[at]);
                return found;
            }
            if (lines[at].starts_with(prefix)) found.push_back(lines[at]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // ADD_FAILURE records a non-fatal failure, so the test goes on with an empty answer.
    ADD_FAILURE() << "no answer to " << line << "\n" << output();
    return {};
}

std::string PhoneProcess::output() const {
    std::string all;
    for (const auto& line : process_.lines()) all += line + "\n";
    return all;
}

long fileSize(const std::string& path) {
    struct stat st {};
    // Any stat failure, not only a missing file, yields -1.
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}

}  // namespace talvo::test
