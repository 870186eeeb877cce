// A three-way conference of console phones through the substitute operator: 1001 calls 1002,
// then adds 1003. Each phone speaks a voice of its own from a file and records its speaker;
// a voice is found in a recording by the best correlation of a second of its coded sound, as
// the media tests judge speech.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/wav_file.h"
#include "tests/support/audio_compare.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

constexpr double kSeconds = 16.0;
// In a mix with another voice of the same loudness, through the codec twice, a voice present
// correlates at about 0.6 to 0.85 (0.4 seen with both cores busy) and one absent at about 0.1.
constexpr double kPresent = 0.3;
constexpr double kAbsent = 0.2;

// A higher voice carries more pulses a second and so more sound: the three voices are brought
// to one loudness, so that none is a faint share of a mix (its correlation there would say
// more about the other voice than about whether it was heard).
std::vector<std::int16_t> evenlyLoud(std::vector<std::int16_t> speech) {
    constexpr double kRms = 2500;
    double energy = 0;
    for (std::int16_t s : speech) energy += double(s) * s;
    const double scale = kRms / std::sqrt(energy / double(speech.size()));
    for (std::int16_t& s : speech)
        s = static_cast<std::int16_t>(std::clamp(s * scale, -32767.0, 32767.0));
    return speech;
}

struct Party {
    std::string user;
    test::Voice voice;
    std::vector<std::int16_t> coded;  // the voice through the codec once
    std::unique_ptr<test::PhoneProcess> phone;
};

class ConferenceE2eTest : public ::testing::Test {
  protected:
    test::OperatorFixture op;
    Party parties[3] = {
        {"1001", {120, {700, 1220, 2600}, 0.26, 0.2, 0.5}, {}, nullptr},
        {"1002", {180, {850, 1100, 2400}, 0.19, 0.15, 0.6}, {}, nullptr},
        {"1003", {250, {500, 1700, 2900}, 0.33, 0.24, 0.6}, {}, nullptr},
    };

    std::string path(const std::string& name) { return op.directory() + "/" + name; }

    void SetUp() override {
        ASSERT_TRUE(op.start(
            {"--account", "1001:1234", "--account", "1002:1234", "--account", "1003:1234"}));
        for (Party& p : parties) {
            std::vector<std::int16_t> speech =
                evenlyLoud(test::speechLikeSignal(kSeconds, p.voice));
            p.coded = test::throughCodec(speech);
            std::string error;
            ASSERT_TRUE(writeWavFile(path(p.user + "-speech.wav"), speech, error)) << error;
            std::string home = path("home-" + p.user);
            std::filesystem::create_directories(home);
            p.phone = std::make_unique<test::PhoneProcess>();
            ASSERT_TRUE(p.phone->start(
                op, home,
                {"--user", p.user, "--password", "1234", "--legacy-audio", "--capture-file",
                 path(p.user + "-speech.wav"), "--playback-file", path(p.user + "-speaker.wav")}));
        }
        for (Party& p : parties)
            ASSERT_TRUE(p.phone->waitFor("status: Registered", 15s)) << p.phone->output();
    }

    test::PhoneProcess& a() { return *parties[0].phone; }
    test::PhoneProcess& b() { return *parties[1].phone; }
    test::PhoneProcess& c() { return *parties[2].phone; }

    void quitAll() {
        for (Party& p : parties) {
            p.phone->command("quit");
            EXPECT_EQ(p.phone->process().waitForExit(10s), 0) << p.phone->output();
        }
    }

    // How well `speaker` (a party's index) heard `voice` (another's): the best correlation of
    // a second of that voice in the recording.
    double heard(std::size_t speaker, std::size_t voice) {
        std::vector<std::int16_t> recording;
        std::string error;
        EXPECT_TRUE(readWavFile(path(parties[speaker].user + "-speaker.wav"), recording, error))
            << error;
        const auto& coded = parties[voice].coded;
        return test::bestSecondHeard(coded, recording);
    }
};

TEST_F(ConferenceE2eTest, EachPartyHearsTheOtherTwoAndTheCallsEndOneByOne) {
    a().command("dial 1002");
    ASSERT_TRUE(b().waitFor("incoming: 1001")) << b().output();
    b().command("answer");
    ASSERT_TRUE(a().waitFor("status: Connected")) << a().output();

    // The first call is held while the third party is called, then the two are bridged.
    a().command("conference 1003");
    ASSERT_TRUE(a().waitFor("status: Hold")) << a().output();
    ASSERT_TRUE(c().waitFor("incoming: 1001")) << c().output();
    c().command("answer");
    ASSERT_TRUE(a().waitFor("status: Conference")) << a().output();
    a().command("calls");
    EXPECT_TRUE(a().waitFor("call: 1002 | Connected")) << a().output();
    EXPECT_TRUE(a().waitFor("call: 1003 | Connected")) << a().output();
    EXPECT_TRUE(a().waitFor("calls: conference")) << a().output();
    std::this_thread::sleep_for(7s);

    // 1002 leaves: 1001 and 1003 go on as a call of two.
    b().command("hangup");
    ASSERT_TRUE(b().waitFor("status: Call Disconnected")) << b().output();
    ASSERT_TRUE(a().waitFor("status: Call Disconnected")) << a().output();
    ASSERT_TRUE(a().waitFor("status: Connected")) << a().output();
    a().command("calls");
    EXPECT_TRUE(a().waitFor("call: 1003 | Connected")) << a().output();
    EXPECT_TRUE(a().waitFor("calls: 1")) << a().output();
    EXPECT_FALSE(c().waitFor("status: Call Disconnected", 1s)) << c().output();

    // 1001 hangs up: everything ends, and 1001 logs both calls it placed.
    a().command("hangup");
    EXPECT_TRUE(c().waitFor("status: Call Disconnected")) << c().output();
    quitAll();
    EXPECT_EQ(test::fileSize(path("home-1001/CALLLOG_DIALED1_TALVO PHONE")), 2 * 252);
    EXPECT_EQ(test::fileSize(path("home-1002/CALLLOG_RECEIVED1_TALVO PHONE")), 252);
    EXPECT_EQ(test::fileSize(path("home-1003/CALLLOG_RECEIVED1_TALVO PHONE")), 252);

    // Each party heard the other two and not itself.
    for (std::size_t speaker = 0; speaker < 3; ++speaker) {
        for (std::size_t voice = 0; voice < 3; ++voice) {
            double correlation = heard(speaker, voice);
            std::printf("%s hearing %s: %.3f\n", parties[speaker].user.c_str(),
                        parties[voice].user.c_str(), correlation);
            SCOPED_TRACE(parties[speaker].user + " hearing " + parties[voice].user + ": " +
                         std::to_string(correlation));
            if (speaker == voice)
                EXPECT_LT(correlation, kAbsent);
            else
                EXPECT_GT(correlation, kPresent);
        }
    }
}

TEST_F(ConferenceE2eTest, RefusedThirdPartyLeavesTheFirstCallAsItWas) {
    a().command("dial 1002");
    ASSERT_TRUE(b().waitFor("incoming: 1001")) << b().output();
    b().command("answer");
    ASSERT_TRUE(a().waitFor("status: Connected")) << a().output();
    a().command("conference 1003");
    ASSERT_TRUE(c().waitFor("incoming: 1001")) << c().output();
    c().command("hangup");  // refused: missed there
    ASSERT_TRUE(c().waitFor("status: Missed Call")) << c().output();
    // The first call is taken back from hold and goes on.
    ASSERT_TRUE(a().waitFor("status: Call Disconnected")) << a().output();
    ASSERT_TRUE(a().waitFor("status: Connected")) << a().output();
    a().command("calls");
    EXPECT_TRUE(a().waitFor("call: 1002 | Connected")) << a().output();
    EXPECT_TRUE(a().waitFor("calls: 1")) << a().output();
    a().command("hangup");
    EXPECT_TRUE(b().waitFor("status: Call Disconnected")) << b().output();
    quitAll();
}

}  // namespace
}  // namespace talvo
