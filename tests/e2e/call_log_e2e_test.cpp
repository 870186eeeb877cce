// The call logs at the console phone: a log whose last write was cut short (a full disk) shows
// every call with its own number and takes new calls on whole records; a number longer than a
// call log keeps is refused before it is dialled.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "records/call_log_store.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

class CallLogE2eTest : public ::testing::Test {
  protected:
    test::OperatorFixture op;
    std::string home;

    void SetUp() override {
        home = op.directory() + "/home";
        std::filesystem::create_directories(home);
    }

    std::unique_ptr<test::PhoneProcess> registeredPhone() {
        auto p = std::make_unique<test::PhoneProcess>();
        EXPECT_TRUE(
            p->start(op, home, {"--user", "1001", "--password", "1234", "--audio", "null"}));
        EXPECT_TRUE(p->waitFor("status: Registered", 15s)) << p->output();
        return p;
    }
};

TEST_F(CallLogE2eTest, ALogCutShortShowsEveryCallAndTakesTheNext) {
    RecordFiles files(home + "/");
    const char* name = callLogFileName(CallLogKind::Dialed);
    for (int i = 0; i < 16; ++i) {
        CallLogRecord record = encodeCallLogRecord({"017222" + std::to_string(1000 + i), "0:10 ",
                                                    std::to_string(i) + ":0:0, 2012-1-1", ""});
        ASSERT_TRUE(files.appendRecord(name, &record, sizeof record));
    }
    Bytes content = *files.readWhole(name);
    content.insert(content.end(), {'0', '1', '7'});  // what a write cut short left
    ASSERT_TRUE(files.replaceWhole(name, content.data(), content.size()));

    ASSERT_TRUE(op.start());
    auto p = registeredPhone();
    std::vector<std::string> rows = p->ask("calllog dialed", "calllog: ", "calllog: end");
    ASSERT_EQ(rows.size(), 17u) << p->output();
    EXPECT_EQ(rows[0], "calllog: 1 | 15:0:0, 2012-1-1 | 0172221015 | 0:10 ");
    EXPECT_EQ(rows[15], "calllog: 16 | 0:0:0, 2012-1-1 | 0172221000 | 0:10 ");
    EXPECT_EQ(p->ask("calllog delete dialed 1", "calllog: ", "calllog: "),
              std::vector<std::string>{"calllog: 1 deleted"});

    p->command("dial 486");  // busy: logged as dialed, never connected
    ASSERT_TRUE(p->waitFor("status: Call Disconnected", 10s)) << p->output();
    // The record is written as the call ends, just after the status says so.
    rows.clear();
    for (int i = 0; i < 50 && rows.size() != 17u; ++i) {
        if (i > 0) std::this_thread::sleep_for(100ms);
        rows = p->ask("calllog dialed", "calllog: ", "calllog: end");
    }
    ASSERT_EQ(rows.size(), 17u) << p->output();
    EXPECT_NE(rows[0].find(" | 486 | 0:00 "), std::string::npos) << rows[0];
    EXPECT_EQ(rows[1], "calllog: 2 | 14:0:0, 2012-1-1 | 0172221014 | 0:10 ");
    EXPECT_EQ(test::fileSize(files.pathOf(name)) % kCallLogStride, 0);
}

// A number longer than the call log's number field is refused at once; the phone stays free to
// call.
TEST_F(CallLogE2eTest, ANumberTooLongIsRefusedBeforeItIsDialled) {
    ASSERT_TRUE(op.start());
    auto p = registeredPhone();
    p->command("dial " + std::string(100000, '5'));
    EXPECT_TRUE(p->waitFor("dial: number too long (at most 49 characters)", 5s));
    p->command("dial 486");
    EXPECT_TRUE(p->waitFor("status: Call Disconnected", 10s)) << p->output();
}

}  // namespace
}  // namespace talvo
