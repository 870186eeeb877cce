// A three-way conference through the media pipeline in real time: two remote parties on
// loopback sockets speak G.729 in RTP into legs 0 and 1, a file plays as the microphone and the
// speaker is recorded. The speaker must carry both parties, and each party must hear the
// microphone and the other party, but never itself. Voices are found in the recordings by the
// best correlation of a second of their coded sound, as the media tests judge speech.
#include "media/media_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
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
constexpr double kSeconds = 6.0;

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
    const Samples& heard() const { return heard_; }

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
                heard_.insert(heard_.end(), out, out + kFrameSamples);
            }
        }
    }

    Samples speech_;
    UdpSocket socket_;
    G729Encoder encoder_;
    G729Decoder decoder_;
    RtpPacketizer packetizer_;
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

TEST(ConferencePipeline, EachPartyHearsTheMicrophoneAndTheOtherAndTheSpeakerBoth) {
    // Three voices apart in pitch, formants and rhythm, each found in a mix of itself and another.
    const Samples mic =
        levelled(test::speechLikeSignal(kSeconds, {120, {700, 1220, 2600}, 0.26, 0.2, 0.5}));
    const Samples party0Speech =
        levelled(test::speechLikeSignal(kSeconds, {180, {850, 1100, 2400}, 0.19, 0.15, 0.6}));
    const Samples party1Speech =
        levelled(test::speechLikeSignal(kSeconds, {250, {500, 1700, 2900}, 0.33, 0.24, 0.6}));

    test::TempDir dir;
    std::string error;
    ASSERT_TRUE(writeWavFile(dir.path() + "/mic.wav", mic, error)) << error;
    auto audio = openFileAudioEngine(dir.path() + "/mic.wav", dir.path() + "/speaker.wav", error);
    ASSERT_TRUE(audio) << error;

    RemoteParty party0(party0Speech), party1(party1Speech);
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
        pipeline.startMedia(0, party0.endpoint());
        pipeline.startMedia(1, party1.endpoint());
        party0.start({kLoopback, static_cast<std::uint16_t>(port0)});
        party1.start({kLoopback, static_cast<std::uint16_t>(port1)});
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds + 0.5));
        party0.stop();
        party1.stop();
        pipeline.stopMedia(1);
        pipeline.stopMedia(0);
        pipeline.stop();
    }
    Samples speaker;
    ASSERT_TRUE(readWavFile(dir.path() + "/speaker.wav", speaker, error)) << error;

    // Through the codec once more on the way, in a mix with another voice, a voice present
    // correlates at about 0.5 to 0.75; one absent at about 0.1.
    constexpr double kPresent = 0.35;
    constexpr double kAbsent = 0.2;
    const Samples voices[] = {test::throughCodec(mic), test::throughCodec(party0Speech),
                              test::throughCodec(party1Speech)};
    const char* names[] = {"the microphone", "party 0", "party 1"};
    struct Hearing {
        const char* who;
        const Samples& recording;
        bool hears[3];  // the microphone, party 0, party 1
    };
    for (const Hearing& h : {Hearing{"the speaker", speaker, {false, true, true}},
                             Hearing{"party 0", party0.heard(), {true, false, true}},
                             Hearing{"party 1", party1.heard(), {true, true, false}}}) {
        ASSERT_GT(h.recording.size(), static_cast<std::size_t>(kSeconds * 8000 * 0.8)) << h.who;
        for (std::size_t v = 0; v < 3; ++v) {
            double correlation = heardIn(voices[v], h.recording);
            if (h.hears[v]) {
                EXPECT_GT(correlation, kPresent) << h.who << " should hear " << names[v];
            } else {
                EXPECT_LT(correlation, kAbsent) << h.who << " should not hear " << names[v];
            }
        }
    }
}

}  // namespace
}  // namespace talvo
