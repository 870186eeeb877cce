// Time from the start of the console phone to "status: Registered" against a local
// substitute operator, printed beside its floor: one directory pass (the registration schedule
// sleeps 1000 ms after its first request) before the first REGISTER.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"

int main(int argc, char** argv) {
    using namespace std::chrono;
    int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    talvo::test::OperatorFixture op;
    if (!op.start()) {
        std::fprintf(stderr, "operator did not start\n");
        return 1;
    }
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        std::string home = op.directory() + "/home" + std::to_string(i);
        std::filesystem::create_directories(home);
        talvo::test::PhoneProcess phone;
        auto start = steady_clock::now();
        if (!phone.start(op, home, {"--user", "1001", "--password", "1234"}) ||
            !phone.waitFor("status: Registered", seconds(20))) {
            std::fprintf(stderr, "run %d did not register\n", i);
            return 1;
        }
        times.push_back(duration<double, std::milli>(steady_clock::now() - start).count());
        phone.command("quit");
        phone.process().waitForExit(seconds(5));
    }
    double best = times[0], sum = 0;
    for (double t : times) {
        best = std::min(best, t);
        sum += t;
    }
    std::printf("start to Registered: mean %.1f ms, best %.1f ms over %d runs (floor 1000 ms)\n",
                sum / static_cast<double>(times.size()), best, runs);
    return 0;
}
