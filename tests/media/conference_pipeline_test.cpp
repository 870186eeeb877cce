// A three-way conference through the media pipeline in real time: two remote parties on
// loopback sockets speak G.729 in RTP into legs 0 and 1, a file plays as the microphone and the
// speaker is recorded. The speaker must carry both parties, and each party must hear the
// microphone and the other party, but never itself; once one party leaves, the other and the
// microphone go on as a plain two-party call. Voices are found in the recordings by the best
// correlation of a second of their coded sound, as the media tests judge speech.
#include "media/media_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "media/clocked_audio_devices.h"
#include "media/frame_clock.h"
#include "media/rtp_packetizer.h"
#include "media/wav_file.h"
#include "platform/udp_socket.h"
#include "tests/support/audio_compare.h"
#include "tests/support/temp_dir.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;
using Samples = std::vector<std::int16_t>;

constexpr std::uint32_t kLoopback = 0x7f000001;
constexpr auto kConference = std::chrono::milliseconds(5500);
constexpr auto kTwoParty = std::chrono::milliseconds(3500);
constexpr double kSeconds = 9.5;  // of speech for each voice

// A remote party: sends its speech as a peer would, a packet of four frames every 40 ms, and
// decodes what the pipeline sends it.
class RemoteParty {
  public:
    explicit RemoteParty(Samples speech) : speech_(std::move(speech)) {
        EXPECT_TRUE(socket_.open() && socket_.bind(0, kLoopback));
    }
    ~RemoteParty() { stop(); }

    Ipv4Endpoint endpoint() const { return {kLoopback, socket_.boundPort()}; }

    void start(const Ipv4Endpoint& phone) {
        running_ = true;
        thread_ = std::thread([this, phone] { run(phone); });
    }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    // What the party has heard so far.
    Samples heard() const {
        std::lock_guard<std::mutex> guard(heardMutex_);
        return heard_;
    }

  private:
    void run(const Ipv4Endpoint& phone) {
        RtpSettings settings;
        FrameClock clock(10ms);
        std::size_t at = 0;
        while (running_) {
            clock.waitNextStep();
            std::int16_t frame[kFrameSamples] = {};
            if (at + kFrameSamples <= speech_.size())
                std::copy_n(speech_.begin() + static_cast<std::ptrdiff_t>(at), kFrameSamples,
                            frame);
            at += kFrameSamples;
            std::uint8_t coded[kSpeechFrameBytes];
            encoder_.encodeFrame(frame, coded);
            packetizer_.addFrame(coded, FrameKind::Speech, settings);
            if (packetizer_.packetReady()) {
                auto packet = packetizer_.takePacket();
                socket_.sendTo(phone, packet.data(), packet.size());
            }
            receiveWaiting();
        }
    }

    void receiveWaiting() {
        std::uint8_t packet[512];
        Ipv4Endpoint from;
        long n;
        while ((n = socket_.receiveFrom(packet, sizeof packet, from, 0)) > 0) {
            for (long at = 12; at + 10 <= n; at += 10) {
                std::int16_t out[kFrameSamples];
                decoder_.decodeFrame(packet + at, kSpeechFrameBytes, out);
                std::lock_guard<std::mutex> guard(heardMutex_);
                heard_.insert(heard_.end(), out, out + kFrameSamples);
            }
        }
    }

    Samples speech_;
    UdpSocket socket_;
    G729Encoder encoder_;
    G729Decoder decoder_;
    RtpPacketizer packetizer_;
    mutable std::mutex heardMutex_;
    Samples heard_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

// The best correlation of any whole second of `coded` (not the first or last) in `recording`.
double heardIn(const Samples& coded, const Samples& recording) {
    double best = 0;
    for (std::size_t second = 1; second + 1 < coded.size() / 8000; ++second)
        best = std::max(best, test::bestAlignedCorrelation(coded, recording, second * 8000, 8000));
    return best;
}

// `samples` scaled to a root mean square of 1000: voices of one loudness, none drowning another.
Samples levelled(Samples samples) {
    double energy = 0;
    for (std::int16_t s : samples) energy += double(s) * s;
    double scale = 1000 / std::sqrt(energy / static_cast<double>(samples.size()));
    for (std::int16_t& s : samples)
        s = static_cast<std::int16_t>(std::clamp(s * scale, -32767.0, 32767.0));
    return samples;
}

Samples from(const Samples& samples, std::size_t start, std::size_t end = SIZE_MAX) {
    start = std::min(start, samples.size());
    end = std::clamp(end, start, samples.size());
    return Samples(samples.begin() + static_cast<std::ptrdiff_t>(start),
                   samples.begin() + static_cast<std::ptrdiff_t>(end));
}

// Through the codec once more on the way, in a mix with another voice, a voice present
// correlates at about 0.5 to 0.75; one absent at about 0.1.
constexpr double kPresent = 0.35;
constexpr double kAbsent = 0.2;

// Who is heard in a recording: the microphone, party 0, party 1.
struct Hearing {
    const char* who;
    Samples recording;
    std::array<bool, 3> hears;
};

TEST(ConferencePipeline, BridgesTwoPartiesAndTheMicrophoneThenGoesOnAsATwoPartyCall) {
    // Three voices apart in pitch, formants and rhythm, each found in a mix of itself and another.
    const Samples mic =
        levelled(test::speechLikeSignal(kSeconds, {120, {700, 1220, 2600}, 0.26, 0.2, 0.5}));
    const Samples party0Speech =
        levelled(test::speechLikeSignal(kSeconds, {180, {850, 1100, 2400}, 0.19, 0.15, 0.6}));
    const Samples party1Speech =
        levelled(test::speechLikeSignal(kSeconds, {250, {500, 1700, 2900}, 0.33, 0.24, 0.6}));
    const Samples voices[] = {test::throughCodec(mic), test::throughCodec(party0Speech),
                              test::throughCodec(party1Speech)};

    test::TempDir dir;
    std::string error;
    ASSERT_TRUE(writeWavFile(dir.path() + "/mic.wav", mic, error)) << error;
    auto audio = openFileAudioEngine(dir.path() + "/mic.wav", dir.path() + "/speaker.wav", error);
    ASSERT_TRUE(audio) << error;

    RemoteParty party0(party0Speech), party1(party1Speech);
    std::size_t speakerAtLeave = 0;  // samples the speaker had played when party 1 left
    std::size_t party0AtLeave = 0;
    {
        MediaPipeline pipeline;
        pipeline.configure(std::move(audio), 0, "", {});
        std::atomic<bool> keepTrying{true};
        int port0 = 0, port1 = 0;
        ASSERT_TRUE(pipeline.bindLeg(0, port0, keepTrying));
        ASSERT_TRUE(pipeline.bindLeg(1, port1, keepTrying));
        ASSERT_NE(port0, 0);
        ASSERT_NE(port1, port0);
        for (std::size_t leg : {0u, 1u}) pipeline.setSettings(leg, RtpSettings{});
        pipeline.start(65535);
        auto started = std::chrono::steady_clock::now();
        pipeline.startMedia(0, party0.endpoint());
        pipeline.startMedia(1, party1.endpoint());
        party0.start({kLoopback, static_cast<std::uint16_t>(port0)});
        party1.start({kLoopback, static_cast<std::uint16_t>(port1)});
        std::this_thread::sleep_for(kConference);

        // Party 1 hangs up: party 0 and the microphone are a two-party call again.
        party1.stop();
        pipeline.stopMedia(1);
        speakerAtLeave = static_cast<std::size_t>(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() *
            8000);
        party0AtLeave = party0.heard().size();
        std::this_thread::sleep_for(kTwoParty);
        party0.stop();
        pipeline.stopMedia(0);
        pipeline.stop();
    }
    Samples speaker;
    ASSERT_TRUE(readWavFile(dir.path() + "/speaker.wav", speaker, error)) << error;

    // Half a second after the change is left out of both stretches.
    constexpr std::size_t kSettle = 4000;
    const Hearing hearings[] = {
        {"the speaker in the conference", from(speaker, 0, speakerAtLeave), {false, true, true}},
        {"party 0 in the conference", from(party0.heard(), 0, party0AtLeave), {true, false, true}},
        {"party 1 in the conference", party1.heard(), {true, true, false}},
        {"the speaker after party 1 left",
         from(speaker, speakerAtLeave + kSettle),
         {false, true, false}},
        {"party 0 after party 1 left",
         from(party0.heard(), party0AtLeave + kSettle),
         {true, false, false}}};
    const char* names[] = {"the microphone", "party 0", "party 1"};
    for (const Hearing& h : hearings) {
        ASSERT_GT(h.recording.size(), 2u * 8000) << h.who;
        for (std::size_t v = 0; v < 3; ++v) {
            double correlation = heardIn(voices[v], h.recording);
            if (h.hears[v]) {
                EXPECT_GT(correlation, kPresent) << h.who << " should carry " << names[v];
            } else {
                EXPECT_LT(correlation, kAbsent) << h.who << " should not carry " << names[v];
            }
        }
    }
}

}  // namespace
}  // namespace talvo
