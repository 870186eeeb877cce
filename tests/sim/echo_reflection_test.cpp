// The echo number reflects the phone's media: what the phone's send path makes of its speech,
// reflected, must be what the phone's receive path plays, in every framing and disguise the
// operator can switch on.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "media/g729_codec.h"
#include "media/media_send_path.h"
#include "media/rtp_receive.h"
#include "sim/echo_media.h"
#include "tests/sim/call_bench.h"

namespace talvo::sim {
namespace {

using test::PlayedFrames;
using test::RecordingSink;

struct SentDatagrams : talvo::DatagramSink {
    void sendDatagram(std::span<const std::uint8_t> datagram) override {
        datagrams.emplace_back(datagram.begin(), datagram.end());
    }
    std::vector<Bytes> datagrams;
};

// A second of a sweeping tone, so that no two frames are alike.
std::vector<std::int16_t> speech() {
    std::vector<std::int16_t> samples(8000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / 8000;
        samples[i] = static_cast<std::int16_t>(
            std::lround(6000 * std::sin(2 * std::numbers::pi * (300 + 400 * t) * t)));
    }
    return samples;
}

std::vector<Bytes> encoded(const std::vector<std::int16_t>& samples) {
    G729Encoder encoder;
    std::vector<Bytes> frames;
    for (std::size_t at = 0; at + kFrameSamples <= samples.size(); at += kFrameSamples) {
        Bytes frame(kSpeechFrameBytes);
        encoder.encodeFrame(samples.data() + at, frame.data());
        frames.push_back(frame);
    }
    return frames;
}

struct FramingCase {
    std::string name;
    bool compact;
    std::size_t prefixLength;
    bool rtpRand;
    bool rtpDup;
    int framesPerPacket;
    std::size_t packetsPlayed;  // 0: all of them
};

class EchoReflection : public ::testing::TestWithParam<FramingCase> {};

TEST_P(EchoReflection, WhatThePhoneSendsComesBackAsItPlaysIt) {
    const FramingCase& c = GetParam();
    RtpSettings settings;
    settings.compact = c.compact;
    settings.mediaPrefixLength = c.prefixLength;
    for (std::size_t i = 0; i < c.prefixLength; ++i)
        settings.mediaPrefix[i] = static_cast<std::uint8_t>(0xA0 + i);
    settings.rtpRand = c.rtpRand;
    settings.rtpDup = c.rtpDup;
    settings.framesPerPacket = c.framesPerPacket;
    settings.jitterDepth = 0;  // every packet is played as it comes

    // The phone's send path, fed with captured audio in 20-ms chunks.
    std::vector<std::int16_t> samples = speech();
    const std::vector<Bytes> frames = encoded(samples);
    G729Encoder encoder;
    RtpPacketizer packetizer;
    MediaSendPath send(encoder, packetizer);
    SentDatagrams sent;
    for (std::size_t at = 0; at < samples.size(); at += 160)
        send.sendSpeech(samples.data() + at, 320, 100, settings, sent);

    // Through the echo number's socket and back.
    std::ostringstream traceText;
    OperatorTrace trace(&traceText);
    EchoMedia echo(trace, c.rtpRand, c.rtpDup);
    RecordingSink socket;
    const Ipv4Endpoint phone{test::kLoopback, 7000};
    for (const Bytes& d : sent.datagrams)
        test::deliver(echo, socket, d, {test::kLoopback, 40000}, phone);
    ASSERT_EQ(socket.sent.size(), sent.datagrams.size());
    for (std::size_t i = 0; i < sent.datagrams.size(); ++i) {
        EXPECT_EQ(socket.sent[i].to, phone);
        // Relaid datagrams come back reshaped into the form the phone reads.
        if (!c.rtpRand) {
            EXPECT_EQ(socket.sent[i].data, sent.datagrams[i]);
        }
    }

    // The phone's receive path.
    RtpReceiver receiver;
    receiver.startMedia();
    PlayedFrames played;
    for (const auto& back : socket.sent) receiver.receive(back.data, settings, played);

    const std::size_t n = static_cast<std::size_t>(c.framesPerPacket);
    const std::size_t packets = c.packetsPlayed ? c.packetsPlayed : frames.size() / n;
    std::vector<Bytes> expected;
    for (std::size_t p = 0; p < packets; ++p)
        for (std::size_t f = 0; f < n; ++f) expected.push_back(frames[p * n + f]);
    EXPECT_EQ(played.frames, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Framings, EchoReflection,
    ::testing::Values(FramingCase{"Standard", false, 0, false, false, 4, 0},
                      FramingCase{"StandardTwoFrames", false, 0, false, false, 2, 0},
                      FramingCase{"StandardDuplicated", false, 0, false, true, 4, 0},
                      FramingCase{"Compact", true, 0, false, false, 4, 0},
                      FramingCase{"CompactWithPrefix", true, 3, false, false, 4, 0},
                      FramingCase{"CompactDuplicated", true, 3, false, true, 5, 0},
                      FramingCase{"CompactRelaid", true, 3, true, false, 4, 0},
                      FramingCase{"CompactRelaidAndDuplicated", true, 3, true, true, 4, 0},
                      // Standard records are keyed by their own RTP headers.
                      FramingCase{"StandardRelaid", false, 0, true, false, 4, 0}),
    test::CaseName());

}  // namespace
}  // namespace talvo::sim
