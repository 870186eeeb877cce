// A console phone in a call to the substitute operator's echo number: its CPU time, wake-ups
// and resident memory over 30 s of the call, once without sound devices (--audio null) and once
// with a speech file as the microphone, each beside the same figures of the operator's own
// process (which receives, relays and sends back every packet of the call) as a yardstick.
// Goals for the phone with --audio null: at most 1.3 % of a core and 13 MB resident. Figures
// are printed, never asserted.
//
//   in_call_bench [--seconds N] [--threads] [--programs DIR]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_options.h"
#include "bench/process_load.h"
#include "media/wav_file.h"
#include "tests/support/audio_compare.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"

namespace {

using namespace std::chrono_literals;
using namespace talvo;

struct CallFigures {
    bench::LoadFigures phone;
    bench::LoadFigures operatorProcess;
    double loadBefore = 0;
    double loadAfter = 0;
};

// One call to 600 with the phone's `audio` options; false when it could not be made.
bool measureCall(const bench::LoadBenchOptions& options, const std::vector<std::string>& audio,
                 CallFigures& out) {
    test::OperatorFixture op;
    op.traceDatagrams(false);
    if (!options.programs.empty()) op.useProgram(options.programs + "/talvo-operator");
    if (!op.start({"--media-ports", test::OperatorFixture::kMediaPorts})) return false;
    const std::string home = op.directory() + "/home";
    std::filesystem::create_directories(home);
    std::vector<std::string> args = {"--user", "1001", "--password", "1234"};
    for (const std::string& arg : audio) {
        if (arg == "@speech") {
            std::string error;
            const std::string path = op.directory() + "/speech.wav";
            if (!writeWavFile(path, test::speechLikeSignal(options.seconds + 20.0), error))
                return false;
            args.push_back(path);
        } else {
            args.push_back(arg);
        }
    }
    test::PhoneProcess phone;
    if (!options.programs.empty()) phone.useProgram(options.programs + "/talvo-phone");
    if (!phone.start(op, home, args) || !phone.waitFor("status: Registered", 20s)) return false;
    phone.command("dial 600");
    if (!phone.waitFor("status: Connected", 10s)) return false;
    std::this_thread::sleep_for(3s);  // the playout has settled

    out.loadBefore = bench::machineLoad();
    const pid_t phonePid = phone.process().pid();
    const pid_t operatorPid = op.process().pid();
    bench::ProcessReading phoneBefore = bench::readProcess(phonePid);
    bench::ProcessReading operatorBefore = bench::readProcess(operatorPid);
    std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
    out.phone = bench::loadBetween(phoneBefore, bench::readProcess(phonePid));
    out.operatorProcess = bench::loadBetween(operatorBefore, bench::readProcess(operatorPid));
    out.loadAfter = bench::machineLoad();

    phone.command("hangup");
    phone.command("quit");
    phone.process().waitForExit(10s);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bench::LoadBenchOptions options = bench::loadBenchOptions(argc, argv, 30);
    const struct {
        const char* label;
        std::vector<std::string> audio;
    } runs[] = {{"--audio null", {"--audio", "null"}},
                {"--capture-file (speech)", {"--capture-file", "@speech"}}};
    for (const auto& run : runs) {
        CallFigures figures;
        if (!measureCall(options, run.audio, figures)) {
            std::fprintf(stderr, "in-call: the call with %s could not be made\n", run.label);
            return 1;
        }
        std::printf(
            "A call to the echo number, phone with %s, %d s, machine load %.2f then "
            "%.2f:\n",
            run.label, options.seconds, figures.loadBefore, figures.loadAfter);
        bench::printLoad("phone", figures.phone, options.threads);
        bench::printLoad("operator (yardstick)", figures.operatorProcess, false);
    }
    std::printf(
        "  goals for the phone with --audio null: at most 1.3 %% of a core, at most "
        "13 MB resident\n");
    return 0;
}
