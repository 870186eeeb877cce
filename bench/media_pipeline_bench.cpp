// One minute of speech-like audio through the whole media path in one process, beside the bare
// codec on the same audio:
//
//   capture queue -> gain -> encoder -> packetizer -> datagrams
//     -> duplicate filter -> jitter buffer -> decoder -> playout ring
//
// Printed at the end: the path's time over the bare codec's (goal: at most 1.05) and heap
// allocations per packet while the path runs (goal: 0). Figures are printed, never asserted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/audio_block.h"
#include "media/frame_player.h"
#include "media/g729_codec.h"
#include "media/media_send_path.h"
#include "media/rtp_disguise.h"
#include "media/rtp_receive.h"

// Every heap allocation of the process goes through malloc, calloc or realloc; those made while
// the path runs are counted. (Sanitizer builds bring their own allocator: no count there.)
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TALVO_NO_MALLOC_COUNT 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TALVO_NO_MALLOC_COUNT 1
#endif

namespace {
bool countAllocations = false;
std::size_t allocationCount = 0;
}  // namespace

#ifndef TALVO_NO_MALLOC_COUNT
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) noexcept {
    if (countAllocations) ++allocationCount;
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    if (countAllocations) ++allocationCount;
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
    if (countAllocations) ++allocationCount;
    return __libc_realloc(p, size);
}
void free(void* p) noexcept {
    __libc_free(p);
}
}
#endif

namespace {

using namespace talvo;

constexpr std::size_t kSampleRate = 8000;
constexpr std::size_t kSeconds = 60;

// Voiced syllables about four a second on a gliding pitch, with three formants that move from
// syllable to syllable, a little breath noise, and a pause every three seconds.
std::vector<std::int16_t> speechLikeAudio() {
    const double kPi = 3.14159265358979323846;
    std::vector<std::int16_t> out(kSampleRate * kSeconds);
    double phase = 0;
    std::uint32_t noise = 12345;
    for (std::size_t n = 0; n < out.size(); ++n) {
        double t = static_cast<double>(n) / kSampleRate;
        double f0 = 120 + 30 * std::sin(2 * kPi * 0.5 * t);
        phase += 2 * kPi * f0 / kSampleRate;
        int syllable = static_cast<int>(t * 4);
        double f1 = 500 + 250 * ((syllable * 7) % 5) / 4.0;
        double f2 = 1100 + 700 * ((syllable * 3) % 4) / 3.0;
        double envelope = std::pow(std::max(0.0, std::sin(2 * kPi * 2 * t)), 0.7);
        if (std::fmod(t, 3.0) > 2.4) envelope = 0.02;
        double v = 0;
        for (int k = 1; k * f0 < 3800; ++k) {
            double f = k * f0;
            double shape = 1 / (1 + std::pow((f - f1) / 120, 2)) +
                           0.6 / (1 + std::pow((f - f2) / 150, 2)) +
                           0.3 / (1 + std::pow((f - 2600) / 200, 2));
            v += shape * std::sin(k * phase) / std::sqrt(k);
        }
        noise = noise * 1664525u + 1013904223u;
        double breath = (static_cast<double>(noise >> 16) / 65536.0 - 0.5) * 300;
        out[n] =
            static_cast<std::int16_t>(std::clamp(v * 6000 * envelope + breath, -32000.0, 32000.0));
    }
    return out;
}

const std::vector<std::int16_t>& audio() {
    static const std::vector<std::int16_t> samples = speechLikeAudio();
    return samples;
}

void BM_BareCodec(benchmark::State& state) {
    const auto& in = audio();
    G729Encoder encoder;
    G729Decoder decoder;
    std::uint8_t frame[kSpeechFrameBytes];
    std::int16_t out[kFrameSamples];
    for (auto _ : state) {
        for (std::size_t at = 0; at + kFrameSamples <= in.size(); at += kFrameSamples) {
            encoder.encodeFrame(in.data() + at, frame);
            decoder.decodeFrame(frame, sizeof frame, out);
            benchmark::DoNotOptimize(out);
        }
    }
}

// The peer echoes every datagram straight back into the receive path. A relaid datagram comes
// back the way the peer relays: its record holds the whole packet, and the packet's last two
// bytes end the datagram.
class Loopback final : public DatagramSink {
  public:
    Loopback(RtpReceiver& receiver, FrameSink& player, const RtpSettings& settings)
        : receiver_(receiver), player_(player), settings_(settings) {}
    void sendDatagram(std::span<const std::uint8_t> datagram) override {
        ++datagrams;
        if (settings_.rtpRand) datagram = asThePeerRelays(datagram);
        receiver_.receive(datagram, settings_, player_);
    }
    std::size_t datagrams = 0;

  private:
    std::span<const std::uint8_t> asThePeerRelays(std::span<const std::uint8_t> datagram) {
        std::size_t bare = settings_.rtpDup ? lengthWithoutMarkerTail(datagram) : datagram.size();
        std::uint8_t packet[kMaxRelaidPacket];
        std::size_t length = restoreRelaidPacket(datagram.first(bare), packet);
        if (length == 0) return datagram;
        std::size_t at = 0;
        echo_[at++] = static_cast<std::uint8_t>(length);
        std::copy_n(packet, length, echo_.data() + at);
        at += length;
        echo_[at++] = 0;
        echo_[at++] = packet[length - 2];
        echo_[at++] = packet[length - 1];
        std::swap(echo_[0], echo_[2]);
        std::copy(datagram.begin() + static_cast<std::ptrdiff_t>(bare), datagram.end(),
                  echo_.data() + at);
        return {echo_.data(), at + datagram.size() - bare};
    }

    RtpReceiver& receiver_;
    FrameSink& player_;
    const RtpSettings& settings_;
    std::array<std::uint8_t, RtpReceiver::kMaxDatagram> echo_{};
};

struct Pipeline {
    G729Encoder encoder;
    G729Decoder decoder;
    RtpPacketizer packetizer;
    MediaSendPath sender{encoder, packetizer};
    RtpReceiver receiver;
    CaptureQueue capture;
    PlayoutRing playout;
    FramePlayer player{decoder, playout};
    std::int64_t playedSamples = 0;

    void runMinute(const RtpSettings& settings, Loopback& loop) {
        const auto& in = audio();
        for (std::size_t at = 0; at < in.size(); at += CaptureBlock::kMaxBytes / 2) {
            CaptureBlock* block = capture.writeSlot();
            std::size_t samples = std::min(in.size() - at, block->samples.size());
            std::copy_n(in.data() + at, samples, block->samples.data());
            block->byteCount = static_cast<std::uint32_t>(samples * 2);
            capture.publish();

            CaptureBlock* chunk = capture.readSlot();
            sender.sendSpeech(chunk->samples.data(), chunk->byteCount, 100, settings, loop);
            capture.release();
            while (PlayoutBlock* played = playout.readSlot()) {
                playedSamples += played->byteCount / 2;
                playout.release();
            }
        }
    }
};

void BM_MediaPipeline(benchmark::State& state) {
    auto pipeline = std::make_unique<Pipeline>();
    // 0: standard packets; 1: compact packets behind a 3-byte prefix, duplicated; 2: the same,
    // relaid as well.
    RtpSettings settings;
    settings.compact = state.range(0) >= 1;
    settings.mediaPrefix = {0x47, 0x54, 0x31};
    settings.mediaPrefixLength = settings.compact ? 3 : 0;
    settings.rtpDup = state.range(0) >= 1;
    settings.rtpRand = state.range(0) >= 2;
    settings.jitterDepth = 5;
    Loopback loop(pipeline->receiver, pipeline->player, settings);
    pipeline->runMinute(settings, loop);  // settle every buffer before counting

    std::size_t datagramsBefore = loop.datagrams;
    std::uint32_t sequenceBefore = pipeline->packetizer.sequence();
    allocationCount = 0;
    countAllocations = true;
    for (auto _ : state) pipeline->runMinute(settings, loop);
    countAllocations = false;

    double packets = pipeline->packetizer.sequence() - sequenceBefore;
    state.counters["packets"] = benchmark::Counter(packets, benchmark::Counter::kAvgIterations);
    state.counters["datagrams"] = benchmark::Counter(
        static_cast<double>(loop.datagrams - datagramsBefore), benchmark::Counter::kAvgIterations);
    state.counters["allocs_per_packet"] = static_cast<double>(allocationCount) / packets;
    // As many samples come out as went in, when every packet arrives whole.
    state.counters["played_per_captured"] =
        static_cast<double>(pipeline->playedSamples) /
        static_cast<double>(audio().size() * (state.iterations() + 1));
}

BENCHMARK(BM_BareCodec)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_MediaPipeline)
    ->ArgName("disguise")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);

// Keeps the fastest repetition of each benchmark (the least disturbed by other work on the
// machine) and its allocation figure, for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find("/repeats"));
            double time = run.GetAdjustedRealTime();
            auto [it, fresh] = fastest.try_emplace(name, time);
            if (!fresh) it->second = std::min(it->second, time);
            auto allocs = run.counters.find("allocs_per_packet");
            if (allocs != run.counters.end()) {
                allocations[name] = std::max(allocations[name], allocs->second.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        auto bare = fastest.find("BM_BareCodec");
        if (bare == fastest.end()) return;
        std::printf("\nOne minute of audio, fastest of the repetitions:\n");
        std::printf("  %-34s %8.1f ms\n", bare->first.c_str(), bare->second);
        for (const auto& [name, time] : fastest) {
            if (name == bare->first) continue;
            std::printf("  %-34s %8.1f ms   ratio to bare codec %.3f (goal <= 1.05)", name.c_str(),
                        time, time / bare->second);
            auto allocs = allocations.find(name);
            if (allocs != allocations.end()) {
#ifdef TALVO_NO_MALLOC_COUNT
                std::printf("   allocations not counted in this build");
#else
                std::printf("   allocations per packet %.4f (goal 0)", allocs->second);
#endif
            }
            std::printf("\n");
        }
    }

  private:
    std::map<std::string, double> fastest;
    std::map<std::string, double> allocations;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    audio();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
