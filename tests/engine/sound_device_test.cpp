// A phone engine on a machine whose sound devices cannot be opened: the call is told once,
// and its media runs on the send thread's own clock (silence as speech, telephone events,
// ring frames to a caller) at the pace a microphone would give.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "media/device_audio_engine.h"
#include "tests/support/engine_harness.h"
#include "tests/support/sip_texts.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;
using test::Datagram;

class NoSoundDevices final : public AudioDevices {
  public:
    std::unique_ptr<MicrophoneInput> openMicrophone(const std::string&) override { return nullptr; }
    std::unique_ptr<SpeakerOutput> openSpeaker() override { return nullptr; }
};

const std::string kNotice =
    "message: Sound Device: Sound devices unavailable: neither the microphone nor the speaker "
    "could be opened. The call continues without them; neither side hears the other.";

bool isTelephoneEvent(const Datagram& d) {
    return d.bytes.size() == 16 && (d.bytes[1] & 0x7F) == 101;
}

int sequenceOf(const Datagram& d) {
    return d.bytes[2] << 8 | d.bytes[3];
}

class SoundDeviceTest : public ::testing::TestWithParam<int> {
  protected:
    test::EngineHarness h;
    test::TestPeer media;

    void SetUp() override {
        h.audio = std::make_unique<DeviceAudioEngine>(std::make_unique<NoSoundDevices>());
        h.endpointAudioMode = GetParam();
        h.ringFrames.assign(200, 0x55);  // twenty 10-byte frames
        ASSERT_TRUE(h.startRegistered());
    }

    std::string peerSdp() const {
        std::string sdp = test::kPeerSdp;
        sdp.replace(sdp.find("40000"), 5, std::to_string(media.port()));
        return sdp;
    }

    void connectCall() {
        ASSERT_EQ(h.engine->dial("1002"), DialResult::Sent);
        auto invite = h.sipSwitch.receiveStarting("INVITE ");
        ASSERT_TRUE(invite);
        h.sipSwitch.send(invite->from,
                         test::withBody(test::answerTo(*invite, "200 OK"), peerSdp()));
        ASSERT_TRUE(h.screen.waitFor("status: Connected"));
    }

    int notices() const {
        int n = 0;
        for (const auto& line : h.screen.lines()) n += line == kNotice;
        return n;
    }
    // The screen keeps every line: a later call's lines are waited for by counting.
    bool waitForNotices(int n) const {
        for (int i = 0; i < 200 && notices() < n; ++i) std::this_thread::sleep_for(10ms);
        return notices() == n;
    }

    std::string lastStatus() const {
        std::string status;
        for (const auto& line : h.screen.lines())
            if (line.starts_with("status: ")) status = line;
        return status;
    }
};

TEST_P(SoundDeviceTest, TheCallIsToldOnceAndItsMediaRunsOnTheSendClock) {
    connectCall();
    EXPECT_EQ(notices(), 1);
    EXPECT_EQ(lastStatus(), "status: Connected");

    // Speech packets of silence, in sequence, at the pace of 20-ms chunks: N = 4 frames a
    // packet, so one every 40 ms.
    auto first = media.receive(2s);
    ASSERT_TRUE(first);
    int previous = sequenceOf(*first);
    int packets = 0;
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 1s) {
        auto d = media.receive(500ms);
        ASSERT_TRUE(d) << "the send thread stopped";
        ASSERT_FALSE(isTelephoneEvent(*d));
        EXPECT_EQ(sequenceOf(*d), (previous + 1) & 0xFFFF);
        previous = sequenceOf(*d);
        ++packets;
    }
    EXPECT_GE(packets, 20);
    EXPECT_LE(packets, 30);

    // A keypad digit leaves as its burst right after a speech packet.
    h.engine->queueDtmf(5);
    int events = 0, ends = 0;
    start = std::chrono::steady_clock::now();
    while (events < 11 && std::chrono::steady_clock::now() - start < 2s) {
        auto d = media.receive(500ms);
        if (!d || !isTelephoneEvent(*d)) continue;
        EXPECT_EQ(d->bytes[12], 5);
        ++events;
        ends += (d->bytes[13] & 0x80) != 0;
    }
    EXPECT_EQ(events, 11);
    EXPECT_EQ(ends, 3);

    // Once per call: not again at a second media start, again for the next call.
    h.engine->hangUp();
    ASSERT_TRUE(h.screen.waitFor("status: Call Disconnected"));
    EXPECT_EQ(notices(), 1);
    connectCall();
    EXPECT_TRUE(waitForNotices(2));
    h.engine->hangUp();
}

TEST_P(SoundDeviceTest, ACallerHearsTheRingFramesOnTheSendClock) {
    std::string invite = test::incomingInvite("call-a");
    invite.replace(invite.find("40000"), 5, std::to_string(media.port()));
    h.sipSwitch.send(h.phoneSip, invite);
    ASSERT_TRUE(h.screen.waitFor("incoming: 1002"));
    // The ring frames go out while the call rings, four to a packet; nothing is told yet.
    int packets = 0;
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 500ms) {
        auto d = media.receive(300ms);
        ASSERT_TRUE(d) << "no ring frames";
        EXPECT_EQ(d->bytes.size(), 52u);
        EXPECT_EQ(d->bytes[12], 0x55);
        ++packets;
    }
    EXPECT_GE(packets, 9);
    EXPECT_LE(packets, 16);
    EXPECT_EQ(notices(), 0);

    EXPECT_TRUE(h.engine->answer());
    ASSERT_TRUE(h.screen.waitFor("status: Connected"));
    EXPECT_EQ(notices(), 1);
    EXPECT_EQ(lastStatus(), "status: Connected");
    EXPECT_TRUE(media.receive(1s));
    h.engine->hangUp();
}

INSTANTIATE_TEST_SUITE_P(CaptureModes, SoundDeviceTest, ::testing::Values(0, 1),
                         [](const auto& test) {
                             return test.param == 0 ? std::string("Legacy")
                                                    : std::string("EchoCancelling");
                         });

}  // namespace
}  // namespace talvo
