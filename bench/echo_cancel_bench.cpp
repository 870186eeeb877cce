// The echo canceller on a synthetic call: a far-end talker played through a small room into the
// microphone, with a little noise, and nobody speaking at the near end. Printed at the end:
// the echo return loss enhancement early (from 2 s to 4 s) and in the steady state (from 8 s
// to 12 s), goal at least 20 dB; and how much a near-end talker loses when nothing is played,
// early and steady. The canceller finds the echo's delay itself (delay-agnostic mode), so the
// delay the devices report changes nothing here and is not varied. Also timed: processing one
// second of audio (both directions). Figures are printed, never asserted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "media/echo_canceller.h"
#include "media/synthetic_echo.h"

namespace {

constexpr std::size_t kRate = 8000;

constexpr double kSceneSeconds = 12.0;

struct Window {
    double from;
    double to;
};
constexpr Window kEarly{2, 4};
constexpr Window kSteady{8, 12};

double reductionDb(const talvo::EchoScene& scene, const std::vector<std::int16_t>& out,
                   Window window) {
    return talvo::energyReductionDb(scene.microphone, out,
                                    static_cast<std::size_t>(window.from * kRate),
                                    static_cast<std::size_t>(window.to * kRate));
}

// The echo return loss enhancement: the far end's echo in the microphone, before and after.
struct Enhancement {
    double early;
    double steady;
};

Enhancement echoEnhancement() {
    talvo::EchoScene scene = talvo::makeEchoScene(kSceneSeconds);
    talvo::EchoCanceller canceller;
    // The scene's room delays the echo by 2 ms.
    std::vector<std::int16_t> out = talvo::cancelEcho(canceller, scene, 2);
    return {reductionDb(scene, out, kEarly), reductionDb(scene, out, kSteady)};
}

// The same measure with a near-end talker and nothing played: what the canceller takes from
// speech it must keep.
Enhancement nearEndLoss() {
    talvo::EchoScene talker = talvo::makeEchoScene(kSceneSeconds, 7);
    talvo::EchoScene scene;
    scene.microphone = talker.farEnd;
    scene.farEnd.assign(talker.farEnd.size(), 0);
    talvo::EchoCanceller canceller;
    std::vector<std::int16_t> out = talvo::cancelEcho(canceller, scene, 0);
    return {reductionDb(scene, out, kEarly), reductionDb(scene, out, kSteady)};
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
    Enhancement echo = echoEnhancement();
    Enhancement talker = nearEndLoss();
    std::printf(
        "\nEcho return loss enhancement (goal >= 20 dB):      early (2-4 s)   steady "
        "(8-12 s)\n");
    std::printf("  %-46s %6.1f dB      %6.1f dB\n", "far-end talker, nobody near", echo.early,
                echo.steady);
    std::printf("Near-end speech with nothing played, level change (near 0 dB is right):\n");
    std::printf("  %-46s %6.1f dB      %6.1f dB\n", "taken from the talker", talker.early,
                talker.steady);
    return 0;
}
