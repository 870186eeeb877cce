// What the console prints of texts from outside: a caller's name or number, the banner, the
// balance and the operator's messages reach the terminal with every control character shown
// as \xNN, so none of them can retitle the terminal, move its cursor or forge a line.
#include "app/console_screen.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/console_text.h"

namespace talvo {
namespace {

TEST(TerminalSafeTest, ControlCharactersAndStrayBytesAreShownEscaped) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"1002", "1002"},
        {"Bob \"the builder\" \\ 1002", "Bob \"the builder\" \\ 1002"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},                          // window title
        {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},                                // clear screen
        {"1002\r\nstatus: Registered", "1002\\x0d\\x0astatus: Registered"},  // forged line
        {"a\tb\bc\x7f", "a\\x09b\\x08c\\x7f"},
        {std::string("nul\0after", 9), "nul\\x00after"},
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"},  // C1 CSI written in UTF-8
        {"\x9b"
         "31m",
         "\\x9b31m"},                                                      // C1 CSI as a raw byte
        {"J\xc3\xbcrgen \xe2\x82\xac 5", "J\xc3\xbcrgen \xe2\x82\xac 5"},  // printable UTF-8
        {"caf\xe9", "caf\\xe9"},                                           // Latin-1, not UTF-8
        {"\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},           // overlong, surrogate
        {"\xe2\x82", "\\xe2\\x82"},                                        // cut short
        // Bidirectional controls turn text around on the terminal ("evil\u202Egnp.exe").
        {"evil\xe2\x80\xaegnp.exe", "evil\\xe2\\x80\\xaegnp.exe"},  // U+202E
        {"\xe2\x80\x8f\xe2\x81\xa6x\xe2\x81\xa9\xd8\x9c",
         "\\xe2\\x80\\x8f\\xe2\\x81\\xa6x\\xe2\\x81\\xa9\\xd8\\x9c"},    // U+200F, 2066, 2069, 061C
        {"\xe2\x80\x8e\xe2\x80\xaa", "\\xe2\\x80\\x8e\\xe2\\x80\\xaa"},  // U+200E, 202A
        {"\xe2\x80\x94 \xe2\x80\xaf", "\xe2\x80\x94 \xe2\x80\xaf"},      // a dash, a narrow space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(terminalSafe(c.text), c.shown);
    }
}

TEST(ConsoleScreenTest, EveryLineWithOutsideTextIsPrintedEscaped) {
    std::ostringstream out;
    ConsoleScreen screen(out);
    const std::string hostile = "\x1b]0;owned\x07\r\n";
    screen.offerIncomingCall(hostile);
    screen.showStatus("Incoming Call " + hostile);
    screen.showBanner(hostile);
    screen.showBalance(hostile);
    screen.showMessage(hostile, "\x1b[31mTop-up");
    screen.print("calllog", "1 | " + hostile);
    EXPECT_EQ(out.str(),
              "incoming: \\x1b]0;owned\\x07\\x0d\\x0a\n"
              "status: Incoming Call \\x1b]0;owned\\x07\\x0d\\x0a\n"
              "banner: \\x1b]0;owned\\x07\\x0d\\x0a\n"
              "balance: \\x1b]0;owned\\x07\\x0d\\x0a\n"
              "message: \\x1b[31mTop-up: \\x1b]0;owned\\x07\\x0d\\x0a\n"
              "calllog: 1 | \\x1b]0;owned\\x07\\x0d\\x0a\n");
    // The status command answers with the text as received; it is escaped when printed.
    EXPECT_EQ(screen.lastStatus(), "Incoming Call " + hostile);
}

}  // namespace
}  // namespace talvo
