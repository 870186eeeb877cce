// Mouth-to-ear delay over loopback with the file backends: a phone captures tone bursts from a
// file, calls the operator's echo number and records what it hears. Capture and playback
// open together at start-up (wave-device capture), so a burst's position in the recording
// minus its position in the capture file is the delay of one trip through the media path,
// printed beside the floor the design sets: capture chunk + packetisation + jitter depth x
// packet time.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "media/wav_file.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"

namespace {

constexpr int kRate = 8000;
constexpr int kBurstEvery = kRate;        // one burst a second
constexpr int kBurstLength = kRate / 25;  // 40 ms

std::vector<std::int16_t> bursts(int seconds) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (static_cast<int>(i % kBurstEvery) < kBurstLength)
            out[i] =
                static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 800.0 * double(i) / kRate));
    }
    return out;
}

// Sample positions where 5-ms energy first rises above the threshold after a quiet stretch.
std::vector<std::size_t> onsets(const std::vector<std::int16_t>& x) {
    std::vector<std::size_t> found;
    const std::size_t step = 40;
    std::size_t quiet = 0;
    for (std::size_t at = 0; at + step <= x.size(); at += step) {
        double energy = 0;
        for (std::size_t k = 0; k < step; ++k) energy += double(x[at + k]) * x[at + k];
        bool loud = std::sqrt(energy / step) > 1500;
        if (loud && quiet >= 10) found.push_back(at);
        quiet = loud ? 0 : quiet + 1;
    }
    return found;
}

}  // namespace

int main() {
    using namespace std::chrono_literals;
    talvo::test::OperatorFixture op;
    if (!op.start({"--media-ports", talvo::test::OperatorFixture::kMediaPorts})) return 1;
    std::string error;
    std::string capture = op.directory() + "/bursts.wav", heard = op.directory() + "/heard.wav";
    if (!talvo::writeWavFile(capture, bursts(30), error)) return 1;
    std::string home = op.directory() + "/home";
    std::filesystem::create_directories(home);
    talvo::test::PhoneProcess phone;
    phone.start(op, home,
                {"--user", "1001", "--password", "1234", "--legacy-audio", "--capture-file",
                 capture, "--playback-file", heard});
    if (!phone.waitFor("status: Registered", 15s)) return 1;
    phone.command("dial 600");
    if (!phone.waitFor("status: Connected", 10s)) return 1;
    std::this_thread::sleep_for(8s);
    phone.command("hangup");
    phone.command("quit");
    phone.process().waitForExit(10s);

    std::vector<std::int16_t> recorded;
    if (!talvo::readWavFile(heard, recorded, error)) return 1;
    std::vector<double> delays;
    for (std::size_t at : onsets(recorded)) {
        // The burst sent last before this sound arrived.
        double sent = double(at / kBurstEvery * kBurstEvery);
        double delayMs = (double(at) - sent) * 1000.0 / kRate;
        if (delayMs > 0 && delayMs < 900) delays.push_back(delayMs);
    }
    if (delays.empty()) {
        std::printf("mouth-to-ear: no burst came back\n");
        return 1;
    }
    double sum = 0;
    for (double d : delays) sum += d;
    // 800-byte capture chunks (50 ms), 4 frames a packet (40 ms), jitter depth 5 packets.
    const double floorMs = 50 + 40 + 5 * 40;
    std::printf("mouth-to-ear: mean %.1f ms over %zu bursts (floor %.0f ms, goal within 10 ms)\n",
                sum / double(delays.size()), delays.size(), floorMs);
    return 0;
}
