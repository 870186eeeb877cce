#include "tests/support/phone_process.h"

#include <sys/stat.h>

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
    return process_.start(program(), all, env);
}

bool PhoneProcess::waitFor(const std::string& text, std::chrono::milliseconds timeout) {
    return process_.waitForLine(text, timeout).has_value();
}

std::string PhoneProcess::output() const {
    std::string all;
    for (const auto& line : process_.lines()) all += line + "\n";
    return all;
}

long fileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}

}  // namespace talvo::test
