// The phone book at the console: a folder of vCards imported into an empty home, kept sorted
// through every change, edits written back to their card, and the names shown for callers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"

namespace talvo {
namespace {

using namespace std::chrono_literals;

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ContactsE2eTest : public ::testing::Test {
  protected:
    test::OperatorFixture op;

    std::string homeOf(const std::string& user) { return op.directory() + "/home-" + user; }

    std::unique_ptr<test::PhoneProcess> phone(const std::string& user) {
        std::filesystem::create_directories(homeOf(user));
        auto p = std::make_unique<test::PhoneProcess>();
        EXPECT_TRUE(
            p->start(op, homeOf(user), {"--user", user, "--password", "1234", "--audio", "null"}));
        EXPECT_TRUE(p->waitFor("status: Registered", 15s)) << p->output();
        return p;
    }

    // Sends `command` and returns the lines that start with `prefix` up to the first line
    // starting with `last`.
    static std::vector<std::string> answer(test::PhoneProcess& p, const std::string& command,
                                           std::string_view prefix, std::string_view last) {
        std::size_t mark = p.process().lines().size();
        p.command(command);
        for (int i = 0; i < 200; ++i) {
            const std::vector<std::string> lines = p.process().lines();
            std::vector<std::string> found;
            for (std::size_t at = mark; at < lines.size(); ++at) {
                if (lines[at].starts_with(last)) {
                    found.push_back(lines[at]);
                    return found;
                }
                if (lines[at].starts_with(prefix)) found.push_back(lines[at]);
            }
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "no answer to " << command << "\n" << p.output();
        return {};
    }

    static std::vector<std::string> list(test::PhoneProcess& p) {
        return answer(p, "contacts list", "contact: ", "contacts: ");
    }
};

// Bob's card carries what the phone book does not use; only its name and numbers may change.
const std::string kBobBefore =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob Brown\r\nN:Brown;Bob;;;\r\n"
    "EMAIL;TYPE=work:bob@example.org\r\nTEL;TYPE=work,voice:021-400\r\n"
    "NOTE:folded \r\n  across two lines\r\nTEL;TYPE=\"cell\":0171-1\r\n"
    "X-CUSTOM;group=1:keep\r\nEND:VCARD\r\n";
const std::string kBobAfter =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob Brown-Smith\r\nN:Brown;Bob;;;\r\n"
    "EMAIL;TYPE=work:bob@example.org\r\nTEL;TYPE=work,voice:021-400\r\n"
    "NOTE:folded \r\n  across two lines\r\nTEL;TYPE=\"cell\":0171-2\r\n"
    "X-CUSTOM;group=1:keep\r\nEND:VCARD\r\n";

TEST_F(ContactsE2eTest, ImportedContactsStaySortedAndNameTheCaller) {
    std::string cards = op.directory() + "/cards";
    std::filesystem::create_directories(cards);
    // Two files: one with two cards in 2.1 and 4.0 form, one with Bob's.
    writeText(cards + "/a.vcf",
              "BEGIN:VCARD\nVERSION:2.1\nN:Zulu;Zed\nTEL;CELL:0199\nEND:VCARD\n"
              "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:anna Apple\r\n"
              "TEL;VALUE=uri;TYPE=cell:tel:1001\r\nEND:VCARD\r\n");
    writeText(cards + "/b.vcf", kBobBefore);

    ASSERT_TRUE(op.start());
    auto b = phone("1002");
    std::vector<std::string> imported =
        answer(*b, "contacts import " + cards, "progress: ", "contacts: ");
    ASSERT_FALSE(imported.empty());
    EXPECT_EQ(imported.back(), "contacts: 3 added, 0 changed, 0 unchanged");
    EXPECT_EQ(imported[imported.size() - 2], "progress: 100 %");

    EXPECT_EQ(list(*b), (std::vector<std::string>{
                            "contact: 1\tanna Apple\t\t\t1001",
                            "contact: 2\tBob Brown\t021-400\t\t0171-1",
                            "contact: 3\tZed Zulu\t\t\t0199",
                            "contacts: 3",
                        }));

    // Anna's mobile number is taken; another is not, and Carl sorts in between.
    EXPECT_EQ(answer(*b, "contacts add Carl Cole|||1001", "error: ", "error: "),
              (std::vector<std::string>{"error: Contact with this number already exists."}));
    EXPECT_EQ(answer(*b, "contacts add Carl Cole||0212|", "error: ", "error: "),
              (std::vector<std::string>{"error: Mobile Number must not be empty"}));
    EXPECT_EQ(answer(*b, "contacts add Carl Cole||0212|555777", "error: ", "contacts: "),
              (std::vector<std::string>{"contacts: saved"}));

    EXPECT_EQ(
        answer(*b, "contacts edit 2 Bob Brown-Smith|021-400||0171-2", "message: ", "contacts: "),
        (std::vector<std::string>{"contacts: saved"}));
    EXPECT_EQ(readText(cards + "/b.vcf"), kBobAfter);

    EXPECT_EQ(answer(*b, "contacts delete 4", "error: ", "contacts: "),
              (std::vector<std::string>{"contacts: deleted"}));
    EXPECT_EQ(list(*b), (std::vector<std::string>{
                            "contact: 1\tanna Apple\t\t\t1001",
                            "contact: 2\tBob Brown-Smith\t021-400\t\t0171-2",
                            "contact: 3\tCarl Cole\t\t0212\t555777",
                            "contacts: 3",
                        }));
    EXPECT_EQ(answer(*b, "contacts search brown", "contact: ", "contacts: "),
              (std::vector<std::string>{"contact: 2\tBob Brown-Smith\t021-400\t\t0171-2",
                                        "contacts: 1"}));

    // Anna calls from 1001: the callee shows her name, and the missed call keeps it.
    auto a = phone("1001");
    a->command("dial 1002");
    ASSERT_TRUE(b->waitFor("incoming: anna Apple")) << b->output();
    b->command("hangup");
    EXPECT_TRUE(b->waitFor("status: Missed Call")) << b->output();
    std::vector<std::string> missed = answer(*b, "calllog missed", "calllog: ", "calllog: end");
    ASSERT_EQ(missed.size(), 2u) << b->output();
    EXPECT_TRUE(missed[0].starts_with("calllog: 1 | ")) << missed[0];
    EXPECT_TRUE(missed[0].ends_with(" | anna Apple | ")) << missed[0];

    EXPECT_EQ(answer(*b, "calllog delete missed 1", "calllog: ", "calllog: "),
              (std::vector<std::string>{"calllog: 1 deleted"}));
    EXPECT_EQ(answer(*b, "calllog missed", "calllog: ", "calllog: end"),
              (std::vector<std::string>{"calllog: end"}));
}

}  // namespace
}  // namespace talvo
