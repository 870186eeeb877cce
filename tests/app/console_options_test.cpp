// The phone's command line, for the window program and for the terminal program alone: every
// option read in either form ("--user NAME", "--user=NAME"), the mistakes refused with a reason,
// and --help naming every option.
#include "app/console_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvo {
namespace {

// Both program names must read the same full set of options, mixing "--user=1001" with values
// given as separate arguments.
TEST(PhoneOptionsTest, ReadsEveryOption) {
    for (std::string_view program : {kWindowProgram, kConsoleProgram}) {
        SCOPED_TRACE(program);
        std::string error;
        auto o = parsePhoneOptions(
            {"--console", "--user=1001", "--password", "1234", "--caller-id", "Ann", "--deployment",
             "d.conf", "--log", "l.log", "--trace", "--audio", "null", "--capture-file", "in.wav",
             "--playback-file", "out.wav", "--legacy-audio"},
            error, program);
        ASSERT_TRUE(o) << error;
        EXPECT_TRUE(o->console);
        EXPECT_EQ(o->user, "1001");
        EXPECT_EQ(o->password, "1234");
        EXPECT_EQ(o->callerId, "Ann");
        EXPECT_EQ(o->deploymentFile, "d.conf");
        EXPECT_EQ(o->logFile, "l.log");
        EXPECT_TRUE(o->trace);
        EXPECT_TRUE(o->audio.nullAudio);
        EXPECT_EQ(o->audio.captureFile, "in.wav");
        EXPECT_EQ(o->audio.playbackFile, "out.wav");
        EXPECT_TRUE(o->audio.legacyCapture);
        EXPECT_FALSE(o->help);
    }
    std::string error;
    // With no arguments, every flag is off and the user is unset.
    auto plain = parsePhoneOptions({}, error);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->console || plain->user || plain->audio.nullAudio);
    auto device = parsePhoneOptions({"--audio", "device"}, error);
    ASSERT_TRUE(device);
    EXPECT_FALSE(device->audio.nullAudio);
    // --help takes effect despite the unknown option after it: the parse succeeds with `help` set
    // instead of refusing.
    auto help = parsePhoneOptions({"--help", "--no-such-option"}, error);
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->help);
    auto version = parsePhoneOptions({"--version"}, error);
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->version);
}

TEST(PhoneOptionsTest, RefusesMistakesWithAReason) {
    // The cases are an unknown option, a bare word, --user and --audio with no value, an unknown
    // audio mode, flags given a value with "=", and a single-dash option. A password on its own is
    // refused too.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"stray"},
        {"--user"},
        {"--password", "1234"},
        {"--audio", "loud"},
        {"--audio"},
        {"--trace=yes"},
        {"--console=1"},
        {"-x"},
    };
    for (const auto& args : bad) {
        std::string error;
        EXPECT_FALSE(parsePhoneOptions(args, error)) << args[0];
        // Every refusal must also say why.
        EXPECT_FALSE(error.empty()) << args[0];
    }
}

TEST(PhoneOptionsTest, HelpNamesEveryOptionAndWhereTheDeploymentComesFrom) {
    for (std::string_view program : {kWindowProgram, kConsoleProgram}) {
        SCOPED_TRACE(program);
        const std::string usage = phoneUsage(program);
        // `rfind` from position 0 tests that the usage text begins with "Usage: " and the program
        // name.
        EXPECT_EQ(usage.rfind("Usage: " + std::string(program), 0), 0u) << usage;
        for (const char* text :
             {"--console", "--user NAME", "--password PIN", "--caller-id TEXT", "--deployment FILE",
              "--log FILE", "--trace", "--audio null|device", "--capture-file WAV",
              "--playback-file WAV", "--legacy-audio", "--help", "--version",
              "Console commands:", "$TALVO_DEPLOYMENT", "Diagnostic log:"})
            EXPECT_NE(usage.find(text), std::string::npos) << text;
        // Every line fits a terminal of 100 columns.
        std::size_t start = 0;
        while (start < usage.size()) {
            std::size_t end = usage.find('\n', start);
            // The last line may lack a newline; it is measured up to the end of the text.
            if (end == std::string::npos) end = usage.size();
            EXPECT_LE(end - start, 100u) << usage.substr(start, end - start);
            start = end + 1;
        }
    }
}

}  // namespace
}  // namespace talvo
