// A registered console phone at rest against the local substitute operator: its wake-ups a
// second and its CPU time over 30 s (goals: at most 5 wake-ups a second, under 0.05 % of a
// core), with the machine's load beside them. Figures are printed, never asserted.
//
//   idle_bench [--seconds N] [--threads] [--programs DIR]
//
// --programs measures the talvo-phone and talvo-operator of another build (an older one, say).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/bench_options.h"
#include "bench/process_load.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    using namespace talvo;
    bench::LoadBenchOptions options = bench::loadBenchOptions(argc, argv, 30);
    test::OperatorFixture op;
    op.traceDatagrams(false);
    if (!options.programs.empty()) op.useProgram(options.programs + "/talvo-operator");
    if (!op.start()) {
        std::fprintf(stderr, "idle: the operator did not start\n");
        return 1;
    }
    const std::string home = op.directory() + "/home";
    std::filesystem::create_directories(home);
    test::PhoneProcess phone;
    if (!options.programs.empty()) phone.useProgram(options.programs + "/talvo-phone");
    if (!phone.start(op, home, {"--user", "1001", "--password", "1234", "--audio", "null"}) ||
        !phone.waitFor("status: Registered", 20s) || !phone.waitFor("balance: ", 10s)) {
        std::fprintf(stderr, "idle: the phone did not register\n");
        return 1;
    }
    std::this_thread::sleep_for(2s);  // what registration set going has settled

    const double loadBefore = bench::machineLoad();
    const pid_t pid = phone.process().pid();
    bench::ProcessReading before = bench::readProcess(pid);
    std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
    bench::LoadFigures idle = bench::loadBetween(before, bench::readProcess(pid));
    const double loadAfter = bench::machineLoad();

    std::printf(
        "A registered console phone at rest (--audio null), %d s, machine load %.2f "
        "then %.2f:\n",
        options.seconds, loadBefore, loadAfter);
    bench::printLoad("phone", idle, options.threads);
    std::printf("  goals: at most 5 wake-ups/s, under 0.05 %% of a core\n");
    phone.command("quit");
    phone.process().waitForExit(10s);
    return 0;
}
