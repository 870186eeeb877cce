// Numbers as people type, paste and pick them, turned into what the switch dials.
#include "engine/dial_string.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(DialStringTest, WrittenNumbersBecomeDialStrings) {
    struct Case {
        const char* typed;
        const char* dialled;
    };
    const Case cases[] = {
        {"600", "600"},
        {"(60) 0", "600"},
        {"(600)", "600"},
        {"600-1", "6001"},
        {"+46 70-123 45 67", "+46701234567"},
        {"(+44) 20 7946.0018", "+442079460018"},
        {"0171/234 567", "0171234567"},
        {"[0800] 12 34", "08001234"},
        {"*123#", "*123#"},
        {" 111\t", "111"},
        {"+46\xc2\xa0"
         "70\xe2\x80\x93"
         "1234",
         "+46701234"},  // no-break space, en dash
        {"", ""},
        {" () - ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        DialString dial = toDialString(c.typed);
        EXPECT_EQ(dial.number, c.dialled);
        EXPECT_TRUE(dial.refusal.empty()) << dial.refusal;
        EXPECT_EQ(dial.dialable(), *c.dialled != '\0');
    }
}

TEST(DialStringTest, LettersAndOtherSignsAreRefusedWithTheReason) {
    struct Case {
        const char* typed;
        const char* reason;  // a word the refusal must carry
    };
    const Case cases[] = {
        {"0800-FLOWERS", "letters"},
        {"60a", "letters"},
        {"600!", "sign"},
        {"600,1", "sign"},
        {"caf\xc3\xa9", "letters"},
        {"\xc3\xa9"
         "600",
         "sign"},
        {"00+44", "\"+\" inside"},
        {"+", "no digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        DialString dial = toDialString(c.typed);
        EXPECT_TRUE(dial.number.empty());
        EXPECT_FALSE(dial.dialable());
        EXPECT_NE(dial.refusal.find(c.reason), std::string::npos) << dial.refusal;
        // The refusal quotes what was typed, so the person sees what is meant.
        EXPECT_NE(dial.refusal.find(std::string("\"") + c.typed + "\""), std::string::npos);
    }
}

}  // namespace
}  // namespace talvo
