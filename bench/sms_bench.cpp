// SMS through the substitute operator: a console phone sends messages to three recipients at a
// time and waits for every outcome line. Prints the wall time per message and the phone's CPU
// time per message (user + system, from /proc), then the cost of routing one call datagram in
// the receive loop with and without an SMS server to check first.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/phone_engine.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"
#include "tests/support/recording_screen.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono;

// The process's user + system CPU time, in milliseconds.
double cpuMs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
    unsigned long user = 0, system = 0;
    fields >> user >> system;
    return static_cast<double>(user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int sendThroughOperator(int messages) {
    talvo::test::OperatorFixture op;
    if (!op.start({"--sms", talvo::test::OperatorFixture::kFirstSpare})) {
        std::fprintf(stderr, "operator did not start\n");
        return 1;
    }
    std::string home = op.directory() + "/home";
    std::filesystem::create_directories(home);
    talvo::test::PhoneProcess phone;
    if (!phone.start(op, home, {"--user", "1001", "--password", "1234"}) ||
        !phone.waitFor("status: Registered", seconds(20))) {
        std::fprintf(stderr, "the phone did not register\n");
        return 1;
    }
    double cpuBefore = cpuMs(phone.process().pid());
    auto start = steady_clock::now();
    int sent = 0;
    for (int round = 0; sent < messages; ++round) {
        std::string to;
        int batch = std::min(3, messages - sent);
        for (int i = 0; i < batch; ++i)
            to += (i ? "," : "") + std::string("0171") + std::to_string(1000000 + sent + i);
        phone.command("sms " + to + " Round " + std::to_string(round) + " of the benchmark");
        for (int i = 0; i < batch; ++i) {
            if (!phone.waitFor("sms: SMS Sent to ", seconds(10))) {
                std::fprintf(stderr, "message %d was not answered\n", sent + i);
                return 1;
            }
        }
        sent += batch;
    }
    double wallMs = duration<double, std::milli>(steady_clock::now() - start).count();
    double cpu = cpuMs(phone.process().pid()) - cpuBefore;
    std::printf(
        "%d SMS sent and answered through the operator: %.3f ms wall, %.3f ms phone CPU "
        "per message\n",
        messages, wallMs / messages, cpu / messages);
    phone.command("quit");
    phone.process().waitForExit(seconds(5));
    return 0;
}

// One SIP answer from the switch that matches no transaction: routed, read and dropped, as
// a stray or late answer during a call is.
void BM_RouteCallDatagram(benchmark::State& state) {
    talvo::test::TempDir home;
    talvo::test::RecordingScreen screen;
    talvo::PhoneEngine engine(talvo::Deployment{}, talvo::RecordFiles(home.prefix()), screen);
    const talvo::Ipv4Endpoint switchAt{0x7F000001, 7075};
    talvo::ServiceRecord service;
    if (state.range(0)) {
        service.smsAddress = 0x7F000001;
        service.smsPort = 10317;
    }
    engine.useServiceRecord(service, switchAt, true);
    const std::string answer =
        "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 127.0.0.1:1041;branch=z9hG4bK1\r\n"
        "From: <sip:1001@127.0.0.1>;tag=1\r\nTo: <sip:017@127.0.0.1>;tag=2\r\n"
        "Call-ID: 12345@127.0.0.1\r\nCSeq: 7 INFO\r\nContent-Length: 0\r\n\r\n";
    std::uint8_t buffer[2048];
    for (auto _ : state) {
        std::copy(answer.begin(), answer.end(), buffer);
        engine.routeDatagram(switchAt, buffer, static_cast<long>(answer.size()));
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) ? "with an SMS server" : "without an SMS server");
}
BENCHMARK(BM_RouteCallDatagram)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
    int messages = 1000;
    if (argc > 1 && argv[1][0] != '-') messages = std::atoi(argv[1]);
    if (int failed = sendThroughOperator(messages)) return failed;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
