// --trace lines come from the engine's threads and the window's at once; a reader (a person, a
// script, the tests) finds each line whole, never cut by another thread's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/console_options.h"

namespace talvo {
namespace {

TEST(TraceLinesTest, LinesFromSeveralThreadsArriveWhole) {
    // A short line and a SIP message longer than a pipe's atomic write, per thread.
    const std::vector<std::string> texts = {"status: Registered", "exit",
                                            "sent INVITE " + std::string(6000, 'a'),
                                            "received 200 " + std::string(300, 'b')};
    char path[] = "/tmp/talvo-trace-XXXXXX";
    int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    std::fflush(stderr);
    int savedStderr = ::dup(2);
    ::dup2(file, 2);
    {
        std::vector<std::jthread> threads;
        for (const std::string& text : texts)
            threads.emplace_back([&text] {
                for (int i = 0; i < 300; ++i) traceToStderr(text);
            });
    }
    std::fflush(stderr);
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    ::close(file);

    std::set<std::string> expected;
    for (const std::string& text : texts) expected.insert("trace: " + text);
    std::ifstream in(path);
    std::string line;
    std::size_t lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        ASSERT_EQ(expected.count(line), 1u) << "a cut line: " << line.substr(0, 80);
    }
    EXPECT_EQ(lines, texts.size() * 300);
    ::unlink(path);
}

}  // namespace
}  // namespace talvo
