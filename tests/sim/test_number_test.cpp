// The numbers the switch answers itself: echo, IVR, busy, ring and delay.
#include <gtest/gtest.h>

#include "media/rtp_receive.h"
#include "media/sdp.h"
#include "media/telephone_event.h"
#include "sim/ivr_prompt.h"
#include "tests/sim/call_bench.h"

namespace talvo::sim {
namespace {

using test::FakePhone;
using test::headerIn;
using test::OnePhone;
using test::PlayedFrames;
using test::startsWith;
using test::SwitchBench;
using test::wireProfileNamed;

// Maps each text to its three-digit status, or 0 for anything that is not a response, so a list of
// answers compares with a list of ints; "SIP/2.0 180 Ringing" gives 180 from characters 8 to 10.
std::vector<int> statusesOf(const std::vector<std::string>& texts) {
    std::vector<int> statuses;
    for (const std::string& text : texts)
        statuses.push_back(startsWith(text, "SIP/2.0 ") ? std::stoi(text.substr(8, 3)) : 0);
    return statuses;
}

// One line to test: its options, the number dialled, the statuses expected at once, when a 200
// follows, and whether a media session stands meanwhile.
struct LineCase {
    std::string name;
    std::vector<std::string> args;
    std::string number;
    std::vector<int> atOnce;     // statuses the caller gets when it dials
    std::int64_t answerAfterMs;  // then a 200 after this long (-1: no 200 ever follows)
    // Whether one media session is open once the line has answered or is sending early media.
    bool hasMedia;
};

class TestNumberCall : public ::testing::TestWithParam<LineCase> {};

TEST_P(TestNumberCall, AnswersAsConfiguredAndEndsCleanly) {
    const LineCase& c = GetParam();
    OnePhone p(c.args);
    p.a.dial(c.number);
    std::vector<std::string> answers = p.a.received();
    ASSERT_EQ(statusesOf(answers), c.atOnce) << FakePhone::joined(answers);
    // For a delayed answer nothing may arrive 1 ms early and one 200 must arrive on time; for
    // Delay that is 1999 ms, then 1 ms more. Lines whose first answers already end in 200 skip
    // this.
    if (c.answerAfterMs >= 0 && c.atOnce.back() != 200) {
        p.bench.advance(c.answerAfterMs - 1);
        EXPECT_TRUE(p.a.received().empty());
        p.bench.advance(1);
        answers.push_back(p.a.receivedOne());
        EXPECT_EQ(statusesOf({answers.back()}), std::vector<int>{200});
    } else if (c.answerAfterMs < 0) {
        p.bench.advance(600000);
        EXPECT_TRUE(p.a.received().empty());
    }
    // Media is counted only after the wait, so the session opened with a delayed answer is
    // included.
    EXPECT_EQ(p.bench.media.openCount(), c.hasMedia ? 1u : 0u);
    // The To header of the first answer carries the dialog tag; every later answer must repeat it.
    const std::string tag = headerIn(answers[0], "To");
    for (const std::string& answer : answers) {
        EXPECT_EQ(headerIn(answer, "To"), tag) << "one dialog";
        // Only 183 and 200 carry a session description, which must point at the switch's media
        // port 40000 on loopback.
        if (!startsWith(answer, "SIP/2.0 183") && !startsWith(answer, "SIP/2.0 200")) continue;
        PeerSession media = readPeerSession(answer);
        EXPECT_EQ(media.remoteMediaAddress, "127.0.0.1");
        EXPECT_EQ(media.remoteMediaPort, 40000u);
    }
    const std::string final = answers.back();
    if (startsWith(final, "SIP/2.0 200")) {
        // The Contact of a 200 names the dialled number at the switch address.
        EXPECT_EQ(headerIn(final, "Contact"), "<sip:" + c.number + "@127.0.0.1:75>");
        p.a.acknowledge(final);
        EXPECT_TRUE(p.a.received().empty());
        p.a.bye();
        const std::string ok = p.a.receivedOne();
        EXPECT_TRUE(startsWith(ok, "SIP/2.0 200 OK\r\n")) << ok;
        // The BYE is the caller's second request, so its CSeq is 2.
        EXPECT_EQ(headerIn(ok, "CSeq"), "2 BYE");
    } else if (startsWith(final, "SIP/2.0 486")) {
        // A 486 needs only the ACK; there is no call to hang up.
        p.a.acknowledge(final);
    } else {
        // Still ringing: the caller gives up.
        p.a.cancel();
        // The CANCEL gets its own 200, then the ringing INVITE is ended with 487.
        EXPECT_EQ(statusesOf(p.a.received()), (std::vector<int>{200, 487}));
    }
    // However the call ended, its media session must be closed.
    EXPECT_EQ(p.bench.media.openCount(), 0u);
    // After the linger time the router holds no call and no timer is left, so no case leaves state
    // behind.
    p.bench.advance(CallRouter::kLingerMs);
    EXPECT_EQ(p.bench.router.callCount(), 0u);
    EXPECT_EQ(p.bench.timers.pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TestNumberCall,
    ::testing::Values(
        LineCase{"Echo", {}, "600", {200}, 0, true},
        LineCase{"EchoRingsFirst", {"--early-media", "180"}, "600", {180, 200}, 0, true},
        LineCase{"EchoWithEarlyMedia", {"--early-media", "183"}, "600", {183, 200}, 0, true},
        LineCase{"EchoBoth", {"--early-media", "both"}, "600", {180, 183, 200}, 0, true},
        LineCase{"OtherEchoNumber", {"--echo-number", "*43"}, "*43", {200}, 0, true},
        LineCase{"Ivr", {}, "111", {200}, 0, true},
        LineCase{"IvrOtherNumber", {"--ivr", "1555"}, "1555", {200}, 0, true},
        LineCase{"Busy", {"--early-media", "both"}, "486", {486}, -1, false},
        LineCase{"Ring", {}, "700", {180}, -1, false},
        LineCase{"RingWithEarlyMedia", {"--early-media", "183"}, "700", {180, 183}, -1, true},
        LineCase{"Delay", {}, "701", {180}, 2000, true},
        LineCase{"ShortDelay",
                 {"--answer-delay", "300", "--delay-number", "7011"},
                 "7011",
                 {180},
                 300,
                 true}),
    test::CaseName());

TEST(TestNumbers, BillingAndRouteLinesGoOnTheirAnswersToo) {
    // The --rate value goes on both answers as an X-Billing line, and the loose Record-Route with
    // the lr parameter follows it on the 200.
    OnePhone p({"--early-media", "183", "--rate", ".5", "--record-route", "loose"});
    p.a.dial("600");
    auto answers = p.a.received();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(startsWith(answers[0], "SIP/2.0 183 Session Progress\r\nX-Billing: Rate=.5\r\n"));
    EXPECT_TRUE(startsWith(answers[1],
                           "SIP/2.0 200 OK\r\nX-Billing: Rate=.5\r\n"
                           "Record-Route: <sip:127.0.0.1:75;lr>\r\n"));
}

TEST(TestNumbers, EchoSendsEveryDatagramBackToItsSender) {
    OnePhone p;
    p.a.dial("600");
    p.a.acknowledge(p.a.receivedOne());
    const Ipv4Endpoint media{test::kLoopback, 40000};
    const Ipv4Endpoint phoneMedia{test::kLoopback, 7000};
    // The echo is compared byte for byte with what was sent, so any datagram content will do.
    const Bytes datagram = {0x80, 0x12, 0x00, 0x01, 0xFF, 0x00, 0x7F};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(p.bench.media.deliver(media, phoneMedia, datagram));
    // take drains what was sent to the phone's media endpoint: three datagrams in give three back,
    // each from port 40000.
    auto back = p.bench.take(phoneMedia);
    ASSERT_EQ(back.size(), 3u);
    for (const auto& o : back) {
        EXPECT_EQ(o.from, media);
        EXPECT_EQ(o.data, datagram);
    }
}

TEST(TestNumbers, NoFreeMediaPortMeansServiceUnavailable) {
    OnePhone p;
    // With no media port free, dialling the echo number gets a 503 instead of a 200, and after the
    // ACK nothing more is sent.
    p.bench.media.exhausted = true;
    p.a.dial("600");
    const std::string answer = p.a.receivedOne();
    EXPECT_TRUE(startsWith(answer, "SIP/2.0 503 Service Unavailable\r\n")) << answer;
    p.a.acknowledge(answer);
    EXPECT_TRUE(p.bench.outbox.empty());
}

TEST(TestNumbers, HoldOfATestCallIsAnsweredWithTheSameMedia) {
    OnePhone p;
    p.a.dial("701");
    // The delay number answers after 2000 ms, so time moves that far before the final answer is
    // acknowledged.
    p.bench.advance(2000);
    auto answers = p.a.received();
    p.a.acknowledge(answers.back());
    // The re-INVITE is the caller's second request on the dialog, hence CSeq 2, and must be
    // answered with the media port already in use.
    p.a.reinvite();
    const std::string ok = p.a.receivedOne();
    EXPECT_TRUE(startsWith(ok, "SIP/2.0 200 OK\r\n"));
    EXPECT_EQ(headerIn(ok, "CSeq"), "2 INVITE");
    EXPECT_EQ(readPeerSession(ok).remoteMediaPort, 40000u);
}

struct PromptCase {
    std::string name;
    std::vector<std::string> args;
    std::string wire;  // the caller's disguise
    // The media options the caller asks for when dialling; rtpDup makes every packet go out twice.
    MediaOptionMarkers markers;
};

class IvrPrompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(IvrPrompt, PlaysTheGreetingInTheCallersFramingPacketByPacket) {
    const PromptCase& c = GetParam();
    SwitchBench bench(c.args);
    const std::optional<WireProfile> wire = wireProfileNamed(bench.config, c.wire);
    ASSERT_TRUE(wire);
    FakePhone a(bench, "1001", 1041, wire);
    a.registerAtSwitch();
    a.dial("111", "", c.markers);
    a.acknowledge(a.receivedOne());

    // The receiver is set up as the caller's phone would be for this framing: compact packets for
    // any wire but plain, the caller's rand and dup options, no jitter depth so frames come out as
    // received, and the media prefix only for an announced profile.
    RtpSettings settings;
    settings.compact = !wire->plain();
    settings.rtpRand = c.markers.rtpRand;
    settings.rtpDup = c.markers.rtpDup;
    settings.jitterDepth = 0;
    if (wire->announced) {
        const Bytes& prefix = bench.config.options.mediaPrefix;
        std::copy(prefix.begin(), prefix.end(), settings.mediaPrefix.begin());
        settings.mediaPrefixLength = prefix.size();
    }
    const Ipv4Endpoint phoneMedia{test::kLoopback, a.mediaPort};
    RtpReceiver receiver;
    PlayedFrames played;
    std::size_t datagrams = 0;
    // Forty ticks of 40 ms give 1600 ms of simulated time to collect the greeting.
    for (int tick = 0; tick < 40; ++tick) {
        for (const auto& o : bench.take(phoneMedia)) {
            EXPECT_EQ(o.from, (Ipv4Endpoint{test::kLoopback, 40000}));
            receiver.receive(o.data, settings, played);
            ++datagrams;
        }
        bench.advance(40);
    }
    const auto& prompt = ivrPromptFrames();
    // Four frames go in each packet, rounding up; 10 frames would need 3 packets, and with rtpDup
    // every packet arrives twice.
    const std::size_t packets = (prompt.size() + 3) / 4;
    EXPECT_EQ(datagrams, packets * (c.markers.rtpDup ? 2 : 1));
    // played may hold more than the prompt, so only its first prompt.size() frames are compared.
    ASSERT_GE(played.frames.size(), prompt.size());
    for (std::size_t i = 0; i < prompt.size(); ++i)
        EXPECT_EQ(played.frames[i], Bytes(prompt[i].begin(), prompt[i].end())) << i;
    EXPECT_EQ(bench.timers.pending(), 0u) << "the greeting is played once";
}

INSTANTIATE_TEST_SUITE_P(
    Framings, IvrPrompt,
    ::testing::Values(
        PromptCase{"Standard", {}, "plain", {}},
        PromptCase{"StandardDuplicated", {}, "plain", {false, false, true}},
        PromptCase{"Compact", {"--wire", "xor", "--media-prefix", "a1b2c3"}, "announced xor", {}},
        PromptCase{"CompactDuplicated",
                   {"--wire", "add", "--media-prefix", "a1b2c3"},
                   "announced",
                   {false, false, true}},
        PromptCase{"FirstRunCompact", {}, "first-run", {}}),
    test::CaseName());

TEST(TestNumbers, IvrNotesEveryTelephoneEventItGets) {
    OnePhone p;
    p.a.dial("111");
    p.a.acknowledge(p.a.receivedOne());
    const Ipv4Endpoint media{test::kLoopback, 40000};
    const Ipv4Endpoint phoneMedia{test::kLoopback, 7000};
    // Each packet of the two bursts is recorded as one event, 22 in all; the pound key appears as
    // event 11, its durations growing from 320 to 1200 with the end flag on the last.
    for (int key : {kPoundEvent, 5}) {
        TelephoneEventBurst burst = buildTelephoneEventBurst(key, 3, 909320, 101);
        for (std::size_t i = 0; i < burst.count; ++i) {
            auto packet = burst.packet(i);
            p.bench.media.deliver(media, phoneMedia, Bytes(packet.begin(), packet.end()));
        }
    }
    // Speech and noise are not events.
    p.bench.media.deliver(media, phoneMedia, Bytes(52, 0x80));
    p.bench.media.deliver(media, phoneMedia, Bytes{0x80, 0xE5, 1});
    const auto& events = p.bench.router.ivrEvents();
    ASSERT_EQ(events.size(), 22u);
    EXPECT_EQ(events[0], (TelephoneEventRecord{11, 320, false}));
    EXPECT_EQ(events[10], (TelephoneEventRecord{11, 1200, true}));
    EXPECT_EQ(events[21], (TelephoneEventRecord{5, 1280, true}));
    EXPECT_NE(p.bench.trace().find("ivr-event: 11 duration=1200 end=1\n"), std::string::npos);
    EXPECT_NE(p.bench.trace().find("ivr-event: 5 duration=320 end=0\n"), std::string::npos);
    // From then on the greeting goes where the caller's media really comes from.
    p.bench.take(phoneMedia);
    p.bench.advance(40);
    EXPECT_FALSE(p.bench.take(phoneMedia).empty());
}

}  // namespace
}  // namespace talvo::sim
