// The phone book at the console: a folder of vCards imported into an empty home, kept sorted
// through every change, edits written back to their card, and the names shown for callers.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "records/phone_book_store.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/other_user.h"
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
                                           const std::string& prefix, const std::string& last) {
        return p.ask(command, prefix, last);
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

// A phone book left by another user (an earlier run as root) cannot be read: the phone says so
// for every command and never writes over it.
TEST_F(ContactsE2eTest, APhoneBookLeftByAnotherUserIsReportedAndKept) {
    ASSERT_TRUE(op.start());
    std::string home = homeOf("1001");
    std::filesystem::create_directories(home);
    PhoneBookStore book{RecordFiles(home + "/")};
    for (const char* name : {"Ann", "Bob", "Cy"}) book.addContact({name, "", "", name});
    const std::string path = home + "/PHONEBOOK1_TALVO PHONE";
    const std::string before = readText(path);
    std::string cards = op.directory() + "/new.vcf";
    writeText(cards, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dee\r\nTEL:4\r\nEND:VCARD\r\n");
    test::PhoneProcess p;
    ASSERT_TRUE(test::startBesideForeignFile(p, op, home, path));
    const std::string problem = "error: Unable to read " + path + ": Permission denied";
    const std::vector<std::string> commands = {"contacts list", "contacts import " + cards,
                                               "contacts add Dee|||4", "contacts edit 1 Ann|||9",
                                               "contacts delete 1"};
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        EXPECT_EQ(answer(p, command, "error: ", "error: "), std::vector<std::string>{problem});
    }
    EXPECT_EQ(readText(path), before);
}

// Two cards of one name: however often the unchanged file is imported, both stay as they are.
TEST_F(ContactsE2eTest, ReimportingCardsOfOneNameChangesNothing) {
    std::string file = op.directory() + "/johns.vcf";
    writeText(file,
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:John\r\nTEL;TYPE=CELL:111\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:John\r\nTEL;TYPE=CELL:222\r\nEND:VCARD\r\n");
    ASSERT_TRUE(op.start());
    auto p = phone("1001");
    std::vector<std::string> imported = answer(*p, "contacts import " + file, "", "contacts: ");
    EXPECT_EQ(imported.back(), "contacts: 2 added, 0 changed, 0 unchanged");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        imported = answer(*p, "contacts import " + file, "", "contacts: ");
        EXPECT_EQ(imported.back(), "contacts: 0 added, 0 changed, 2 unchanged");
        EXPECT_EQ(list(*p), (std::vector<std::string>{"contact: 1\tJohn\t\t\t111",
                                                      "contact: 2\tJohn\t\t\t222", "contacts: 2"}));
    }
}

// A path typed relative to the folder the phone runs in is kept whole: an edit made later by a
// phone started in another folder goes to the same file, not to a file of that name there.
TEST_F(ContactsE2eTest, ARelativeImportPathIsKeptWhole) {
    std::string mine = op.directory() + "/mine";
    std::string theirs = op.directory() + "/theirs";
    std::filesystem::create_directories(mine);
    std::filesystem::create_directories(theirs);
    const std::string ann =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nTEL;TYPE=CELL:111\r\nEND:VCARD\r\n";
    writeText(mine + "/x.vcf", ann);
    writeText(theirs + "/x.vcf", ann);
    ASSERT_TRUE(op.start());
    std::filesystem::create_directories(homeOf("1001"));
    auto start = [&](const std::string& folder) {
        auto p = std::make_unique<test::PhoneProcess>();
        p->process().runIn(folder);
        EXPECT_TRUE(p->start(op, homeOf("1001"),
                             {"--user", "1001", "--password", "1234", "--audio", "null"}));
        return p;
    };
    {
        auto p = start(mine);
        EXPECT_EQ(answer(*p, "contacts import x.vcf", "", "contacts: ").back(),
                  "contacts: 1 added, 0 changed, 0 unchanged");
        p->command("quit");
        EXPECT_EQ(p->process().waitForExit(10s), 0);
    }
    EXPECT_EQ(readText(homeOf("1001") + "/CONTACTS_SOURCE_TALVO PHONE"), mine + "/x.vcf");
    auto p = start(theirs);
    EXPECT_EQ(answer(*p, "contacts edit 1 Ann|||222", "", "contacts: ").back(), "contacts: saved");
    EXPECT_EQ(readText(theirs + "/x.vcf"), ann);
    EXPECT_NE(readText(mine + "/x.vcf").find("TEL;TYPE=CELL:222"), std::string::npos);
}

// A phone killed in the middle of writing an edit back leaves the source whole, old or new,
// and the next start leaves no file of its own beside it. The phone book is written first: its
// record holds the edit whatever happens to the source.
TEST_F(ContactsE2eTest, KilledDuringAnEditTheSourceStaysWholeAndNothingIsLeftBeside) {
    std::string folder = op.directory() + "/big";
    std::filesystem::create_directories(folder);
    std::string file = folder + "/contacts.vcf";
    std::string photo;
    for (int line = 0; line < 20000; ++line) photo += " " + std::string(74, 'Q') + "\r\n";
    std::string before =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nTEL;TYPE=CELL:111\r\n"
        "PHOTO;ENCODING=b;TYPE=JPEG:\r\n";
    for (int i = 0; i < 20; ++i) before += photo;
    before += "END:VCARD\r\n";
    writeText(file, before);
    ASSERT_TRUE(op.start());
    std::filesystem::create_directories(homeOf("1001"));
    auto start = [&] {
        auto p = std::make_unique<test::PhoneProcess>();
        EXPECT_TRUE(p->start(op, homeOf("1001"),
                             {"--user", "1001", "--password", "1234", "--audio", "null"}));
        return p;
    };
    {
        auto p = start();
        EXPECT_EQ(answer(*p, "contacts import " + file, "", "contacts: ").back(),
                  "contacts: 1 added, 0 changed, 0 unchanged");
    }
    for (int delayMs : {0, 20, 60, 120, 250}) {
        SCOPED_TRACE(delayMs);
        auto p = start();
        ASSERT_TRUE(p->waitFor("status: Initializing", 10s));
        std::string number = std::to_string(200 + delayMs);
        p->command("contacts edit 1 Ann|||" + number);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(p->process().pid(), SIGKILL);
        p->process().waitForExit(10s);
        std::string source = readText(file);
        std::string edited = before;
        edited.replace(edited.find("111"), 3, number);
        EXPECT_TRUE(source == before || source == edited) << "a source of " << source.size();

        auto next = start();
        ASSERT_TRUE(next->waitFor("status: Initializing", 10s));
        std::vector<std::string> beside;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            beside.push_back(entry.path().filename());
        EXPECT_EQ(beside, std::vector<std::string>{"contacts.vcf"});
        next->command("quit");
        next->process().waitForExit(10s);
        // Put it back for the next round: the card and the record agree again.
        writeText(file, before);
        auto fix = start();
        answer(*fix, "contacts edit 1 Ann|||111", "", "contacts: ");
    }
}

}  // namespace
}  // namespace talvo
