// The echo canceller on a synthetic call: a far-end talker played through a small room into the
// microphone, with a little noise, and nobody speaking at the near end. Printed at the end:
// the echo return loss enhancement over the two seconds after the first two (goal: at least
// 20 dB), for delays reported exactly, too short and too long; and how much a near-end talker
// loses when nothing is played. Also timed: processing one second of audio (both directions).
// Figures are printed, never asserted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "media/echo_canceller.h"
#include "media/synthetic_echo.h"

namespace {

constexpr std::size_t kRate = 8000;

double enhancementAfterTwoSeconds(int reportedDelayMs) {
    talvo::EchoScene scene = talvo::makeEchoScene(4.0);
    talvo::EchoCanceller canceller;
    std::vector<std::int16_t> out = talvo::cancelEcho(canceller, scene, reportedDelayMs);
    return talvo::energyReductionDb(scene.microphone, out, 2 * kRate, 4 * kRate);
}

// The same measure with a near-end talker and nothing played: what the canceller takes from
// speech it must keep.
double nearEndLoss() {
    talvo::EchoScene talker = talvo::makeEchoScene(4.0, 7);
    talvo::EchoScene scene;
    scene.microphone = talker.farEnd;
    scene.farEnd.assign(talker.farEnd.size(), 0);
    talvo::EchoCanceller canceller;
    std::vector<std::int16_t> out = talvo::cancelEcho(canceller, scene, 0);
    return talvo::energyReductionDb(scene.microphone, out, 2 * kRate, 4 * kRate);
}

void BM_EchoCancelOneSecond(benchmark::State& state) {
    talvo::EchoScene scene = talvo::makeEchoScene(1.0);
    talvo::EchoCanceller canceller;
    for (auto _ : state) {
        std::vector<std::int16_t> out = talvo::cancelEcho(canceller, scene, 0);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EchoCancelOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    talvo::EchoCanceller probe;
    if (!probe.ready()) {
        std::printf("\nEcho canceller could not be set up\n");
        return 0;
    }
    std::printf("\nEcho return loss enhancement after 2 s (goal >= 20 dB):\n");
    const struct {
        const char* label;
        int delayMs;
    } cases[] = {{"delay reported as it is (2 ms)", 2},
                 {"delay reported as 0 ms", 0},
                 {"delay reported 40 ms too long", 42}};
    for (const auto& c : cases) {
        std::printf("  %-34s %6.1f dB\n", c.label, enhancementAfterTwoSeconds(c.delayMs));
    }
    std::printf("Near-end speech with nothing played, level change (near 0 dB is right):\n");
    std::printf("  %-34s %6.1f dB\n", "taken from the talker", nearEndLoss());
    return 0;
}
