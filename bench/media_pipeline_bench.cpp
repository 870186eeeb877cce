// One minute of speech-like audio through the whole media path in one process, beside the bare
// codec on the same audio:
//
//   capture queue -> gain -> encoder -> packetizer -> datagrams
//     -> duplicate filter -> jitter buffer -> decoder -> playout ring
//
// and through a conference's two legs, beside two bare codec pairs:
//
//   capture queue -> gain -> + party 1 -> leg 0's encoder -> packetizer -> datagrams
//                            + party 0 -> leg 1's encoder -> packetizer -> datagrams
//   party 0's packets -> leg 0's jitter buffer -> decoder --+-> mix -> playout ring
//   party 1's packets -> leg 1's jitter buffer -> decoder --+   (and on to the other leg)
//
// Printed at the end: each path's CPU time over the bare codec's (goals: at most 1.05 for one
// call, 1.1 for the conference), as the thread's own CPU time (CLOCK_THREAD_CPUTIME_ID, so work
// of other programs on the machine moves neither figure) and, where the processor's counters
// can be read, as instructions retired; and heap allocations per packet while the path runs
// (goal: 0). Figures are printed, never asserted.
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

#include "bench/thread_cost.h"
#include "media/audio_block.h"
#include "media/conference_mixer.h"
#include "media/frame_player.h"
#include "media/g729_codec.h"
#include "media/gain.h"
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

// Runs the benchmark's loop and returns what the thread spent on it.
template <typename Body>
talvo::bench::Cost measured(benchmark::State& state, Body body) {
    talvo::bench::ThreadCost cost;
    cost.start();
    for (auto _ : state) body();
    return cost.stop();
}

// The thread's CPU time and instructions per iteration (one minute of audio), as counters.
void note(benchmark::State& state, const talvo::bench::Cost& spent) {
    const double iterations = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = spent.cpuMs / iterations;
    if (spent.instructions) state.counters["instructions"] = *spent.instructions / iterations;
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
    note(state, measured(state, [&] {
             for (std::size_t at = 0; at + kFrameSamples <= in.size(); at += kFrameSamples) {
                 encoder.encodeFrame(in.data() + at, frame);
                 decoder.decodeFrame(frame, sizeof frame, out);
                 benchmark::DoNotOptimize(out);
             }
         }));
}

// The codec work of a conference without the rest: two encoders and two decoders.
void BM_BareCodecPairs(benchmark::State& state) {
    const auto& in = audio();
    G729Encoder encoders[2];
    G729Decoder decoders[2];
    std::uint8_t frame[kSpeechFrameBytes];
    std::int16_t out[kFrameSamples];
    note(state, measured(state, [&] {
             for (std::size_t at = 0; at + kFrameSamples <= in.size(); at += kFrameSamples) {
                 for (int pair = 0; pair < 2; ++pair) {
                     encoders[pair].encodeFrame(in.data() + at, frame);
                     decoders[pair].decodeFrame(frame, sizeof frame, out);
                     benchmark::DoNotOptimize(out);
                 }
             }
         }));
}

// The capture device puts the chunk of the minute's audio from sample `at` into `capture`, and
// the send thread takes it (and releases it when done).
CaptureBlock* captureChunk(CaptureQueue& capture, std::size_t at) {
    const auto& in = audio();
    CaptureBlock* block = capture.writeSlot();
    std::size_t samples = std::min(in.size() - at, block->samples.size());
    std::copy_n(in.data() + at, samples, block->samples.data());
    block->byteCount = static_cast<std::uint32_t>(samples * 2);
    capture.publish();
    return capture.readSlot();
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
            CaptureBlock* chunk = captureChunk(capture, at);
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
    talvo::bench::Cost spent = measured(state, [&] { pipeline->runMinute(settings, loop); });
    countAllocations = false;
    note(state, spent);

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

// The packets each remote party of a conference sends, its speech coded beforehand (the
// parties' encoders are not the phone's work): packed as they are received.
class RemoteParty {
  public:
    explicit RemoteParty(const std::vector<std::uint8_t>& frames) : frames_(frames) {}

    // The party's packets up to `frames` frames of its speech into `receiver`.
    void sendUpTo(std::size_t frames, const RtpSettings& settings, RtpReceiver& receiver,
                  FrameSink& player) {
        while (sent_ < frames) {
            std::size_t at = sent_ % (frames_.size() / kSpeechFrameBytes) * kSpeechFrameBytes;
            packetizer_.addFrame(frames_.data() + at, FrameKind::Speech, settings);
            ++sent_;
            if (packetizer_.packetReady())
                receiver.receive(packetizer_.takePacket(), settings, player);
        }
    }

  private:
    const std::vector<std::uint8_t>& frames_;
    RtpPacketizer packetizer_;
    std::size_t sent_ = 0;
};

// Counts what a leg sends to its party.
class CountingSink final : public DatagramSink {
  public:
    void sendDatagram(std::span<const std::uint8_t>) override { ++datagrams; }
    std::size_t datagrams = 0;
};

const std::vector<std::uint8_t>& codedAudio() {
    static const std::vector<std::uint8_t> frames = [] {
        const auto& in = audio();
        G729Encoder encoder;
        std::vector<std::uint8_t> out(in.size() / kFrameSamples * kSpeechFrameBytes);
        for (std::size_t f = 0; f < in.size() / kFrameSamples; ++f)
            encoder.encodeFrame(in.data() + f * kFrameSamples, out.data() + f * kSpeechFrameBytes);
        return out;
    }();
    return frames;
}

struct Conference {
    static constexpr std::size_t kLowWater = 6;

    struct Leg {
        G729Encoder encoder;
        G729Decoder decoder;
        RtpPacketizer packetizer;
        MediaSendPath sender{encoder, packetizer};
        RtpReceiver receiver;
        RemoteParty party{codedAudio()};
        CountingSink toParty;
        std::array<std::int16_t, CaptureBlock::kMaxBytes / 2> heard{};
    };
    std::array<Leg, 2> legs;
    ConferenceMixer mixer;
    std::array<FramePlayer, 2> players{FramePlayer(legs[0].decoder, mixer.backlog(0)),
                                       FramePlayer(legs[1].decoder, mixer.backlog(1))};
    CaptureQueue capture;
    PlayoutRing speaker;
    std::size_t captured = 0;  // frames
    std::int64_t playedSamples = 0;

    void runMinute(const RtpSettings& settings) {
        const auto& in = audio();
        for (std::size_t at = 0; at < in.size(); at += CaptureBlock::kMaxBytes / 2) {
            // The send thread: the microphone with each leg's other party.
            CaptureBlock* chunk = captureChunk(capture, at);
            std::size_t frames = chunk->byteCount / MediaSendPath::kBlockBytes;
            applyMicGain(chunk->samples.data(), frames * kFrameSamples, 100);
            for (std::size_t i = 0; i < 2; ++i)
                mixer.mixForLeg(i, chunk->samples.data(), legs[i].heard.data(), frames);
            for (Leg& leg : legs)
                leg.sender.sendScaled(leg.heard.data(), frames * MediaSendPath::kBlockBytes,
                                      settings, leg.toParty);
            capture.release();
            captured += frames;

            // The receive thread: what the parties sent meanwhile, then as much of the mix as
            // the speaker asks for, after it played this chunk's worth.
            for (std::size_t i = 0; i < 2; ++i)
                legs[i].party.sendUpTo(captured, settings, legs[i].receiver, players[i]);
            for (std::size_t n = 0; n < frames && speaker.readSlot() != nullptr; ++n) {
                playedSamples += speaker.readSlot()->byteCount / 2;
                speaker.release();
            }
            while (speaker.size() < kLowWater) {
                for (std::size_t i = 0; i < 2; ++i)
                    legs[i].receiver.keepPlaying(
                        settings, players[i], speaker.size() + mixer.backlog(i).size(), kLowWater);
                PlayoutBlock* slot = speaker.writeSlot();
                mixer.mixFrame(slot->samples.data());
                slot->byteCount = kFrameSamples * 2;
                speaker.publish();
            }
        }
    }

    std::uint32_t packets() const {
        return legs[0].packetizer.sequence() + legs[1].packetizer.sequence();
    }
};

void BM_Conference(benchmark::State& state) {
    auto conference = std::make_unique<Conference>();
    RtpSettings settings;
    settings.jitterDepth = 5;
    conference->runMinute(settings);  // settle every buffer before counting

    std::uint32_t packetsBefore = conference->packets();
    allocationCount = 0;
    countAllocations = true;
    talvo::bench::Cost spent = measured(state, [&] { conference->runMinute(settings); });
    countAllocations = false;
    note(state, spent);

    double packets = conference->packets() - packetsBefore;
    state.counters["packets"] = benchmark::Counter(packets, benchmark::Counter::kAvgIterations);
    state.counters["allocs_per_packet"] = static_cast<double>(allocationCount) / packets;
    // The speaker plays a minute a minute: the mix keeps pace with the microphone.
    state.counters["played_per_captured"] =
        static_cast<double>(conference->playedSamples) /
        static_cast<double>(audio().size() * (state.iterations() + 1));
}

BENCHMARK(BM_BareCodec)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_BareCodecPairs)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_MediaPipeline)
    ->ArgName("disguise")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK(BM_Conference)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Keeps the cheapest repetition of each benchmark (the least disturbed by other work on the
// machine) in CPU time of the thread that ran it, and in instructions where they were counted,
// and its allocation figure, for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find("/repeats"));
            keepLeast(cpuMs, name, run, "cpu_ms");
            keepLeast(instructions, name, run, "instructions");
            auto allocs = run.counters.find("allocs_per_packet");
            if (allocs != run.counters.end()) {
                allocations[name] = std::max(allocations[name], allocs->second.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        std::printf(
            "\nOne minute of audio, the thread's CPU time (instructions where counted), "
            "least of the repetitions:\n");
        for (const char* bare : {"BM_BareCodec", "BM_BareCodecPairs"}) {
            auto it = cpuMs.find(bare);
            if (it == cpuMs.end()) continue;
            std::printf("  %-34s %8.1f ms", bare, it->second);
            if (auto n = instructions.find(bare); n != instructions.end())
                std::printf("   %.3g instructions", n->second);
            std::printf("\n");
        }
        for (const auto& [name, time] : cpuMs) {
            if (name.starts_with("BM_Bare")) continue;
            // A conference does the codec work of two calls.
            bool conference = name.starts_with("BM_Conference");
            const char* bareName = conference ? "BM_BareCodecPairs" : "BM_BareCodec";
            auto bare = cpuMs.find(bareName);
            if (bare == cpuMs.end()) continue;
            std::printf("  %-34s %8.1f ms   ratio to %s %.3f (goal <= %.2f)", name.c_str(), time,
                        conference ? "two codec pairs" : "bare codec", time / bare->second,
                        conference ? 1.1 : 1.05);
            auto counted = instructions.find(name);
            auto bareCounted = instructions.find(bareName);
            if (counted != instructions.end() && bareCounted != instructions.end())
                std::printf("   in instructions %.3f", counted->second / bareCounted->second);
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
        if (instructions.empty())
            std::printf("  (instructions: the processor's counters cannot be read here)\n");
    }

  private:
    static void keepLeast(std::map<std::string, double>& into, const std::string& name,
                          const Run& run, const char* counter) {
        auto it = run.counters.find(counter);
        if (it == run.counters.end()) return;
        auto [kept, fresh] = into.try_emplace(name, it->second.value);
        if (!fresh) kept->second = std::min(kept->second, it->second.value);
    }

    std::map<std::string, double> cpuMs;
    std::map<std::string, double> instructions;
    std::map<std::string, double> allocations;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    audio();
    codedAudio();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
