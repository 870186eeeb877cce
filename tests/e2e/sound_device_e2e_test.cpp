// A console phone on a machine with no sound device at all: PortAudio over an ALSA whose only
// PCM, "default", is a sound card that is not there, with no PulseAudio server to reach and no
// JACK server to start. The phone says so once when the call starts, and the call goes on:
// keypad digits still reach the operator's IVR as telephone events.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"
#include "tests/support/soundless_machine.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

const std::string kNotice =
    "message: Sound Device: Sound devices unavailable: neither the microphone nor the speaker "
    "could be opened. The call continues without them; neither side hears the other.";

struct CaptureCase {
    const char* name;
    std::vector<std::string> args;
};

class NoSoundDeviceTest : public ::testing::TestWithParam<CaptureCase> {
  protected:
    test::OperatorFixture op;

    std::string path(const std::string& name) { return op.directory() + "/" + name; }

    std::unique_ptr<test::PhoneProcess> phone(const std::string& user) {
        std::string home = path("home-" + user);
        std::filesystem::create_directories(home);
        auto p = std::make_unique<test::PhoneProcess>();
        std::vector<std::string> args = {"--user", user, "--password", "1234", "--audio", "device"};
        args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
        EXPECT_TRUE(p->start(op, home, args, test::soundlessEnvironment(op.directory())));
        EXPECT_TRUE(p->waitFor("status: Registered", 15s)) << p->output();
        return p;
    }

    void quit(test::PhoneProcess& p) {
        p.command("quit");
        EXPECT_EQ(p.process().waitForExit(10s), 0) << p.output();
    }

    static int count(const std::vector<std::string>& lines, const std::string& line) {
        int n = 0;
        for (const auto& l : lines) n += l == line;
        return n;
    }
};

TEST_P(NoSoundDeviceTest, TheCallSaysSoOnceAndKeypadDigitsStillReachTheIvr) {
    ASSERT_TRUE(op.start({"--media-ports", test::OperatorFixture::kMediaPorts}));
    auto a = phone("1001");
    a->command("dial 111");
    ASSERT_TRUE(a->waitFor(kNotice)) << a->output();
    ASSERT_TRUE(a->waitFor("status: Connected")) << a->output();
    std::this_thread::sleep_for(500ms);
    a->command("dtmf 5");
    std::this_thread::sleep_for(1s);
    // The notice does not take the place of the call's status.
    a->command("status");
    EXPECT_TRUE(a->waitFor("status: Connected")) << a->output();
    a->command("hangup");
    ASSERT_TRUE(a->waitFor("status: Call Disconnected")) << a->output();

    // Once per call: the next call says it again, once.
    a->command("dial 111");
    ASSERT_TRUE(a->waitFor(kNotice)) << a->output();
    ASSERT_TRUE(a->waitFor("status: Connected")) << a->output();
    std::this_thread::sleep_for(300ms);
    a->command("hangup");
    quit(*a);
    EXPECT_EQ(count(a->process().lines(), kNotice), 2) << a->output();

    int packets = 0, ends = 0;
    for (const auto& line : op.process().lines()) {
        if (!line.starts_with("ivr-event: 5 ")) continue;
        ++packets;
        ends += line.ends_with("end=1");
    }
    EXPECT_EQ(packets, 11) << a->output();
    EXPECT_EQ(ends, 3);
}

INSTANTIATE_TEST_SUITE_P(Capture, NoSoundDeviceTest,
                         ::testing::Values(CaptureCase{"EchoCancelling", {}},
                                           CaptureCase{"Legacy", {"--legacy-audio"}}),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace talvo
