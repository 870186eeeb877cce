// `talvo-phone --console` is the terminal phone alone: the process carries on as
// talvo-phone-cli, which has none of the window's libraries in its address space, and
// registers as the window's terminal mode always did.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

TEST(ConsoleProgramE2eTest, TalvoPhoneOnTheTerminalLoadsNoWindowLibraries) {
    test::OperatorFixture op;
    ASSERT_TRUE(op.start());
    std::string home = op.directory() + "/home";
    std::filesystem::create_directories(home);
    test::PhoneProcess phone;
    ASSERT_TRUE(phone.start(op, home, {"--user", "1001", "--password", "1234", "--audio", "null"}));
    ASSERT_TRUE(phone.waitFor("status: Registered", 15s)) << phone.output();

    const std::string proc = "/proc/" + std::to_string(phone.process().pid());
    EXPECT_EQ(std::filesystem::read_symlink(proc + "/exe").filename(), "talvo-phone-cli");
    std::ifstream maps(proc + "/maps");
    std::string line;
    int lines = 0;
    while (std::getline(maps, line)) {
        ++lines;
        for (const char* library : {"libQt", "libX11", "libxcb", "libGL", "libEGL", "libicu"})
            EXPECT_EQ(line.find(library), std::string::npos) << line;
    }
    EXPECT_GT(lines, 0);

    EXPECT_TRUE(phone.command("quit"));
    EXPECT_EQ(phone.process().waitForExit(5s), 0);
}

}  // namespace
}  // namespace talvo
