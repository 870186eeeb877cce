// Mute on a console phone, through the operator's echo number: while muted the echo comes back
// as silence where the speech would have been, and after unmuting the speech comes back on the
// same timeline, so packets never stopped; keypad digits still reach an IVR while muted; and a
// new call starts unmuted.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/wav_file.h"
#include "tests/support/audio_compare.h"
#include "tests/support/muted_echo.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

class MuteE2eTest : public ::testing::Test {
  protected:
    test::OperatorFixture op;
    // Uneven syllables, so that no second of it looks like another.
    std::vector<std::int16_t> speech =
        test::speechLikeSignal(16.0, {120, {700, 1220, 2600}, 0.26, 0.2, 0.6});

    std::string path(const std::string& name) { return op.directory() + "/" + name; }

    std::unique_ptr<test::PhoneProcess> phone(const std::vector<std::string>& audio) {
        std::string home = path("home");
        std::filesystem::create_directories(home);
        auto p = std::make_unique<test::PhoneProcess>();
        std::vector<std::string> args = {"--user", "1001", "--password", "1234"};
        args.insert(args.end(), audio.begin(), audio.end());
        EXPECT_TRUE(p->start(op, home, args));
        EXPECT_TRUE(p->waitFor("status: Registered", 15s)) << p->output();
        return p;
    }
};

TEST_F(MuteE2eTest, WhileMutedTheEchoIsSilenceAndSpeechComesBackAfter) {
    ASSERT_TRUE(op.start({"--media-ports", test::OperatorFixture::kMediaPorts}));
    std::string error;
    ASSERT_TRUE(writeWavFile(path("speech.wav"), speech, error)) << error;
    auto a = phone({"--capture-file", path("speech.wav"), "--playback-file", path("echo.wav"),
                    "--legacy-audio"});
    a->command("mute");
    EXPECT_TRUE(a->waitFor("mute: no call")) << a->output();
    a->command("dial 600");
    ASSERT_TRUE(a->waitFor("status: Connected")) << a->output();
    std::this_thread::sleep_for(2500ms);
    a->command("mute");
    ASSERT_TRUE(a->waitFor("status: Muted")) << a->output();
    std::this_thread::sleep_for(4s);
    a->command("mute");
    ASSERT_TRUE(a->waitFor("status: Unmuted")) << a->output();
    std::this_thread::sleep_for(4s);
    a->command("hangup");
    ASSERT_TRUE(a->waitFor("status: Call Disconnected")) << a->output();

    // The next call starts with the microphone open: one mute mutes it.
    a->command("dial 600");
    ASSERT_TRUE(a->waitFor("status: Connected")) << a->output();
    a->command("mute");
    EXPECT_TRUE(a->waitFor("status: Muted")) << a->output();
    a->command("hangup");
    a->command("quit");
    EXPECT_EQ(a->process().waitForExit(10s), 0) << a->output();

    std::vector<std::int16_t> received;
    ASSERT_TRUE(readWavFile(path("echo.wav"), received, error)) << error;
    test::MutedEcho found = test::findMute(test::throughCodec(speech), received);
    EXPECT_TRUE(found.heardSilentHeard(3)) << found.seconds;
}

TEST_F(MuteE2eTest, KeypadDigitsStillGoOutWhileMuted) {
    ASSERT_TRUE(op.start({"--media-ports", test::OperatorFixture::kMediaPorts}));
    auto a = phone({"--audio", "null", "--legacy-audio"});
    a->command("dial 111");
    ASSERT_TRUE(a->waitFor("status: Connected")) << a->output();
    a->command("mute");
    ASSERT_TRUE(a->waitFor("status: Muted")) << a->output();
    std::this_thread::sleep_for(500ms);
    a->command("dtmf 5");
    std::this_thread::sleep_for(1s);
    a->command("hangup");
    a->command("quit");
    EXPECT_EQ(a->process().waitForExit(10s), 0) << a->output();
    int events = 0;
    for (const auto& line : op.process().lines()) events += line.starts_with("ivr-event: 5 ");
    EXPECT_EQ(events, 11);
}

}  // namespace
}  // namespace talvo
