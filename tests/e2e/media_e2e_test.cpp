// Speech through calls between console phones and to the operator's echo number, judged
// against the same audio run through the codec; and keypad digits as telephone events.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

class MediaE2eTest : public ::testing::Test {
  protected:
    test::OperatorFixture op;
    std::vector<std::int16_t> speech = test::speechLikeSignal(10.0);
    std::vector<std::int16_t> coded = test::throughCodec(speech);

    std::string path(const std::string& name) { return op.directory() + "/" + name; }

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(writeWavFile(path("speech.wav"), speech, error)) << error;
    }

    std::unique_ptr<test::PhoneProcess> phone(const std::string& user,
                                              const std::vector<std::string>& audio) {
        std::string home = path("home-" + user);
        std::filesystem::create_directories(home);
        auto p = std::make_unique<test::PhoneProcess>();
        std::vector<std::string> args = {"--user", user, "--password", "1234"};
        args.insert(args.end(), audio.begin(), audio.end());
        EXPECT_TRUE(p->start(op, home, args));
        EXPECT_TRUE(p->waitFor("status: Registered", 15s)) << p->output();
        return p;
    }

    void quit(test::PhoneProcess& p) {
        p.command("quit");
        EXPECT_EQ(p.process().waitForExit(10s), 0) << p.output();
    }

    // How well a second of the coded speech is found in the recorded file: the best of the
    // seconds the call may have carried (the capture file starts playing before the call).
    double arrival(const std::string& recording) {
        std::vector<std::int16_t> received;
        std::string error;
        EXPECT_TRUE(readWavFile(recording, received, error)) << error;
        return test::bestSecondHeard(coded, received);
    }
};

TEST_F(MediaE2eTest, SpeechCrossesACallBetweenTwoPhones) {
    ASSERT_TRUE(op.start());
    auto a = phone("1001", {"--capture-file", path("speech.wav"), "--legacy-audio"});
    auto b = phone("1002", {"--playback-file", path("out.wav"), "--legacy-audio"});
    a->command("dial 1002");
    ASSERT_TRUE(b->waitFor("incoming: 1001")) << b->output();
    b->command("answer");
    ASSERT_TRUE(a->waitFor("status: Connected")) << a->output();
    std::this_thread::sleep_for(5s);
    a->command("hangup");
    ASSERT_TRUE(b->waitFor("status: Call Disconnected")) << b->output();
    quit(*a);
    quit(*b);
    EXPECT_GT(arrival(path("out.wav")), 0.6);
}

struct EchoCase {
    std::string name;
    std::vector<std::string> operatorArgs;
    std::vector<std::string> phoneArgs;
    double minimum;
};

class EchoNumberTest : public MediaE2eTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoNumberTest, OwnSpeechComesBack) {
    const EchoCase& c = GetParam();
    std::vector<std::string> args = c.operatorArgs;
    args.insert(args.end(), {"--media-ports", test::OperatorFixture::kMediaPorts});
    ASSERT_TRUE(op.start(args));
    std::vector<std::string> audio = {"--capture-file", path("speech.wav"), "--playback-file",
                                      path("echo.wav")};
    audio.insert(audio.end(), c.phoneArgs.begin(), c.phoneArgs.end());
    auto a = phone("1001", audio);
    a->command("dial 600");
    ASSERT_TRUE(a->waitFor("status: Connected")) << a->output();
    std::this_thread::sleep_for(5s);
    a->command("hangup");
    quit(*a);
    EXPECT_GT(arrival(path("echo.wav")), c.minimum);
}

INSTANTIATE_TEST_SUITE_P(Framings, EchoNumberTest,
                         ::testing::Values(EchoCase{"Standard", {}, {"--legacy-audio"}, 0.6},
                                           EchoCase{"EchoCancellingCapture", {}, {}, 0.3},
                                           EchoCase{"CompactRandDup",
                                                    {"--wire", "add", "--rtp-rand", "--rtp-dup"},
                                                    {"--legacy-audio"},
                                                    0.3}),
                         [](const auto& test) { return test.param.name; });

// The console takes the levels the handset starts with: the system lines from the saved
// slider positions (here no system devices are used, so none are touched) and, whatever those
// positions are, 90 % microphone gain and 58981 of 65535 playback volume in its own media
// path. Own speech from the echo number thus comes back at about 0.9 x 0.9 of its level.
TEST_F(MediaE2eTest, TheConsoleStartsItsMediaAtTheHandsetsStartLevels) {
    ASSERT_TRUE(op.start({"--media-ports", test::OperatorFixture::kMediaPorts}));
    std::string home = path("home-1001");
    std::filesystem::create_directories(home);
    for (const char* name : {"MIC_VOLUME_TALVO PHONE", "SPK_VOLUME_TALVO PHONE"})
        std::ofstream(home + "/" + name, std::ios::binary).write("20\0\0", 4);
    auto a = phone("1001", {"--capture-file", path("speech.wav"), "--playback-file",
                            path("echo.wav"), "--legacy-audio"});
    a->command("dial 600");
    ASSERT_TRUE(a->waitFor("status: Connected")) << a->output();
    std::this_thread::sleep_for(5s);
    a->command("hangup");
    quit(*a);

    std::vector<std::int16_t> received;
    std::string error;
    ASSERT_TRUE(readWavFile(path("echo.wav"), received, error)) << error;
    test::Alignment best;
    for (std::size_t second = 1; second + 1 < coded.size() / 8000; ++second) {
        test::Alignment at = test::bestAlignment(coded, received, second * 8000, 8000);
        if (at.correlation > best.correlation) best = at;
    }
    ASSERT_GT(best.correlation, 0.6);
    EXPECT_NEAR(best.level, 0.9 * 58981 / 65535, 0.08);
}

TEST_F(MediaE2eTest, KeypadDigitBecomesElevenTelephoneEvents) {
    ASSERT_TRUE(op.start({"--media-ports", test::OperatorFixture::kMediaPorts}));
    auto a = phone("1001", {"--audio", "null", "--legacy-audio"});
    a->command("dial 111");
    ASSERT_TRUE(a->waitFor("status: Connected")) << a->output();
    std::this_thread::sleep_for(500ms);
    a->command("dtmf 5");
    std::this_thread::sleep_for(1s);
    a->command("hangup");
    quit(*a);
    int packets = 0, ends = 0;
    for (const auto& line : op.process().lines()) {
        if (!line.starts_with("ivr-event: 5 ")) continue;
        ++packets;
        ends += line.ends_with("end=1");
    }
    EXPECT_EQ(packets, 11);
    EXPECT_EQ(ends, 3);
}

}  // namespace
}  // namespace talvo
