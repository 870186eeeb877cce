/*
 * Checks the vCard reader. readVCards pulls bytes through a ByteSource and joins folded physical
 * lines into logical ones, as LogicalLineReader does. It hands each card to a callback as a VCard
 * holding a Contact (a name, then work, home and cell numbers), a completeness flag, the version,
 * the line ending and the byte spans of its name, number and END lines. The inputs cover versions
 * 2.1 to 4.0, parameter forms, encodings and character sets, broken and huge input, and UTF-16
 * files that utf8TextSource turns into UTF-8 first.
 */
#include "records/vcard_reader.h"
#include "records/vcard_text_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvo {
namespace {

// Collects every card in order; if the read reports failure the calling test fails, yet the cards
// gathered so far are still returned.
std::vector<VCard> cardsOf(const std::string& text) {
    std::vector<VCard> cards;
    EXPECT_TRUE(readVCards(memoryByteSource(text.data(), text.size()),
                           [&cards](const VCard& card) { cards.push_back(card); }));
    return cards;
}

// Expects exactly one card; with none it returns an empty Contact, so the comparison fails instead
// of indexing an empty vector.
Contact only(const std::string& text) {
    auto cards = cardsOf(text);
    EXPECT_EQ(cards.size(), 1u);
    return cards.empty() ? Contact{} : cards[0].contact;
}

TEST(VCardReader, EachFormOfNameAndNumbers) {
    struct Case {
        const char* why;
        std::string card;
        Contact expected;
    };
    // Each case is one card and the Contact expected from it: name, then the work, home and cell
    // numbers.
    const Case cases[] = {
        {"3.0 with upper-case types, CR LF",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nTEL;TYPE=WORK:021-555\r\n"
         "TEL;TYPE=HOME:022\r\nTEL;TYPE=CELL:+8801712345678\r\nEND:VCARD\r\n",
         {"Ann Lee", "021-555", "022", "+8801712345678"}},
        {"2.1 bare types, LF only",
         "BEGIN:VCARD\nVERSION:2.1\nFN:Bo\nTEL;CELL:111\nTEL;WORK;VOICE:222\nTEL;HOME:333\n"
         "END:VCARD\n",
         {"Bo", "222", "333", "111"}},
        {"type lists and quoted types",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Cy\nTEL;TYPE=work,voice:1\nTEL;TYPE=\"cell\":2\n"
         "TEL;type=HOME;type=VOICE:3\nEND:VCARD\n",
         {"Cy", "1", "3", "2"}},
        {"4.0 tel URIs",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Di\r\nTEL;VALUE=uri;TYPE=\"voice,home\":tel:+1-555-"
         "0100\r\n"
         "TEL;VALUE=uri;TYPE=work:tel:+1-555-0101;ext=12\r\nTEL;TYPE=cell;VALUE=uri:tel:+1-555-"
         "0102\r\n"
         "END:VCARD\r\n",
         {"Di", "+1-555-0101", "+1-555-0100", "+1-555-0102"}},
        {"numbers without a type fill the first empty field, after the typed ones",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Ed\nTEL:111\nTEL;TYPE=CELL:222\nTEL;TYPE=VOICE:333\n"
         "TEL:444\nEND:VCARD\n",
         {"Ed", "111", "333", "222"}},
        {"fax and pager numbers are passed over",
         "BEGIN:VCARD\nVERSION:2.1\nFN:Fay\nTEL;WORK;FAX:999\nTEL;PAGER:888\nTEL;WORK:111\n"
         "END:VCARD\n",
         {"Fay", "111", "", ""}},
        {"a second number of one type is passed over",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Gus\nTEL;TYPE=CELL:1\nTEL;TYPE=CELL:2\nEND:VCARD\n",
         {"Gus", "", "", "1"}},
        {"item groups",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Hal\nitem1.TEL;type=CELL:+44 7700 900123\n"
         "item1.X-ABLabel:mobile\nitem2.TEL:020 7946 0000\nEND:VCARD\n",
         {"Hal", "020 7946 0000", "", "+44 7700 900123"}},
        {"lines folded with a blank and with a tab",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ingrid Mar\r\n ia Sven\r\n\tsson\r\nTEL;TYPE=CE\r\n "
         "LL:12\r\n 34\r\n"
         "END:VCARD\r\n",
         {"Ingrid Maria Svensson", "", "", "1234"}},
        {"quoted-printable with soft line breaks",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J="
         "\r\n"
         "=C3=B6rg;;;\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=B6rg "
         "M=\r\n=C3=BC=\r\nller\r\n"
         "TEL;CELL:0170\r\nEND:VCARD\r\n",
         {"J\xC3\xB6rg M\xC3\xBCller", "", "", "0170"}},
        {"2.1 bare QUOTED-PRINTABLE",
         "BEGIN:VCARD\nVERSION:2.1\nFN;QUOTED-PRINTABLE:A=3DB\nTEL:1\nEND:VCARD\n",
         {"A=B", "1", "", ""}},
        {"a character set other than UTF-8",
         "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=ISO-8859-1:Jos\xE9 Garc\xED"
         "a\nTEL;CELL:5\nEND:VCARD\n",
         {"Jos\xC3\xA9 Garc\xC3\xAD"
          "a",
          "", "", "5"}},
        {"quoted-printable in windows-1251",
         "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=WINDOWS-1251;ENCODING=QUOTED-PRINTABLE:=C8=E2=E0="
         "ED\n"
         "END:VCARD\n",
         {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "", "", ""}},
        {"an unknown character set keeps the bytes, broken ones shown as '?'",
         "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=X-NOTHING:Ab\xFF"
         "c\nEND:VCARD\n",
         {"Ab?c", "", "", ""}},
        {"N stands in for a missing FN",
         "BEGIN:VCARD\nVERSION:3.0\nN:Smith;John;Paul;Dr.;Jr.\nTEL:1\nEND:VCARD\n",
         {"Dr. John Paul Smith Jr.", "1", "", ""}},
        {"an empty FN gives way to N",
         "BEGIN:VCARD\nVERSION:3.0\nFN:\nN:Doe;Jane;;;\nEND:VCARD\n",
         {"Jane Doe", "", "", ""}},
        {"escapes, and a line break in a name is shown as a blank",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Smith\\, John\\; Jr\\nII\nN:x;y\nEND:VCARD\n",
         {"Smith, John; Jr II", "", "", ""}},
        {"tabs and control bytes do not reach the texts",
         "BEGIN:VCARD\nVERSION:4.0\nFN:Tab\\\\there\tx\x01y\nTEL:12\t34\nEND:VCARD\n",
         {"Tab\\there x y", "12 34", "", ""}},
        {"lower-case property names and boundaries",
         "begin:vcard\nversion:3.0\nfn:Lo\ntel;type=cell:9\nend:vcard\n",
         {"Lo", "", "", "9"}},
        {"a photo and other lines are passed over",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQ\r\n "
         "AAAQABAAD\r\n"
         "NOTE:TEL;TYPE=CELL:not a number\r\nFN:Pic\r\nADR;TYPE=HOME:;;1 Road;Town;;;\r\n"
         "TEL;TYPE=HOME:7\r\nEND:VCARD\r\n",
         {"Pic", "", "7", ""}},
        {"a base64 name is not read",
         "BEGIN:VCARD\nVERSION:3.0\nFN;ENCODING=b:QWxp\nN:Real;Name\nEND:VCARD\n",
         {"Name Real", "", "", ""}},
    };
    // Traced for the untyped case: CELL takes 222 and VOICE alone lands in home (333); only then
    // does the untyped 111 fill the still-empty work field, and 444 finds no empty field and is
    // dropped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // SCOPED_TRACE puts the case's reason into any failure message, since one test runs every
        // case.
        EXPECT_EQ(only(c.card), c.expected);
    }
}

TEST(VCardReader, ManyCardsAndBrokenOnes) {
    std::string text =
        "junk before\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:One\r\nTEL:1\r\nEND:VCARD\r\n"
        "\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cut short\r\nTEL:2\r\n"  // no END:VCARD
        "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL:3\r\nEND:VCARD\r\n"     // no name
        "FN:Outside any card\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Last\r\nTEL;CELL:4";  // no line end, no END
    // Traced: the junk line before the first BEGIN is ignored. "Cut short" has no END and is
    // handed out as incomplete when the next BEGIN arrives. The nameless card still counts. The FN
    // outside any card is ignored. The last card ends with the input, giving four cards.
    auto cards = cardsOf(text);
    ASSERT_EQ(cards.size(), 4u);
    EXPECT_EQ(cards[0].contact, (Contact{"One", "1", "", ""}));
    EXPECT_TRUE(cards[0].complete);
    EXPECT_EQ(cards[1].contact, (Contact{"Cut short", "2", "", ""}));
    EXPECT_FALSE(cards[1].complete);
    // A card with neither FN nor N is still handed out, with an empty name.
    EXPECT_EQ(cards[2].contact.name, "");
    EXPECT_EQ(cards[3].contact, (Contact{"Last", "", "", "4"}));
}

TEST(VCardReader, BinaryJunkAndAStraySoftBreakNeverSwallowTheNextCard) {
    std::string junk;
    // 4096 bytes stepping by 37 modulo 256; 37 is odd, so every byte value appears 16 times.
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 37) & 0xFF);
    std::string text = junk +
                       "\nBEGIN:VCARD\nVERSION:2.1\nFN;ENCODING=QUOTED-PRINTABLE:Ends in =\n"
                       "END:VCARD\nBEGIN:VCARD\nFN:Next\nEND:VCARD\n";
    // The quoted-printable value ends in '=', a soft line break, yet "END:VCARD" on the next line
    // is not pulled into it: both cards come back, and the name is left as "Ends in".
    auto cards = cardsOf(text);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].contact.name, "Ends in");
    EXPECT_EQ(cards[1].contact.name, "Next");
}

TEST(VCardReader, AHugeLineIsPassedOverWithoutBeingKept) {
    // A 12 MB photo on one line and one folded over 160 000 lines, produced piece by piece.
    std::string head = "BEGIN:VCARD\r\nVERSION:3.0\r\nPHOTO;ENCODING=b:";
    std::string middle = "\r\nLOGO;ENCODING=b:AAAA";
    std::string tail = "\r\nFN:After the photo\r\nTEL;CELL:42\r\nEND:VCARD\r\n";
    // The photo is 12 << 20 = 12 582 912 bytes of 'A'; the folded LOGO value adds 160 000 pieces
    // of 78 bytes each.
    std::size_t photo = 12u << 20, folded = 160000;
    std::size_t at = 0;
    std::size_t total = head.size() + photo + middle.size() + folded * 78 + tail.size();
    // Produces the stream on demand from the shared position at, so the whole input never sits in
    // memory; each call fills up to capacity and returns 0 once at reaches total.
    ByteSource source = [&](char* buffer, std::size_t capacity) -> std::ptrdiff_t {
        std::size_t n = 0;
        while (n < capacity && at < total) {
            std::size_t p = at;
            char c;
            if (p < head.size()) {
                c = head[p];
            } else if ((p -= head.size()) < photo) {
                c = 'A';
            } else if ((p -= photo) < middle.size()) {
                c = middle[p];
            } else if ((p -= middle.size()) < folded * 78) {
                // Each 78-byte piece is CR, LF, a blank that makes it a continuation of LOGO, then
                // 75 'B's.
                std::size_t k = p % 78;
                c = k == 0 ? '\r' : k == 1 ? '\n' : k == 2 ? ' ' : 'B';
            } else {
                c = tail[p - folded * 78];
            }
            buffer[n++] = c;
            ++at;
        }
        return static_cast<std::ptrdiff_t>(n);
    };
    // The logical lines are read directly: no kept text is longer than kVCardLineKeep, and only
    // seven lines come out, because every folded piece joins the LOGO line.
    LogicalLineReader lines(source);
    LogicalLine line;
    std::size_t longest = 0;
    std::vector<std::string> starts;
    while (lines.next(line)) {
        longest = std::max(longest, line.text.size());
        starts.push_back(line.text.substr(0, 6));
    }
    EXPECT_EQ(longest, kVCardLineKeep);
    EXPECT_EQ(starts, (std::vector<std::string>{"BEGIN:", "VERSIO", "PHOTO;", "LOGO;E", "FN:Aft",
                                                "TEL;CE", "END:VC"}));
    // line.end is a byte offset into the stream; after the last line it equals total, so every
    // byte was consumed.
    EXPECT_EQ(line.end, total);

    // Rewinds the generator so readVCards reads the same stream from its start.
    at = 0;
    std::vector<Contact> contacts;
    EXPECT_TRUE(readVCards(source, [&](const VCard& card) { contacts.push_back(card.contact); }));
    // Neither huge line disturbs the card: the name and cell number after them are still read.
    EXPECT_EQ(contacts, (std::vector<Contact>{{"After the photo", "", "", "42"}}));
}

TEST(VCardReader, LinesKnowTheBytesTheySpan) {
    std::string text =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\n  Lee\r\nTEL;TYPE=CELL:1\r\nEND:VCARD\r\n";
    auto cards = cardsOf(text);
    ASSERT_EQ(cards.size(), 1u);
    const VCard& card = cards[0];
    EXPECT_EQ(card.lineEnd, "\r\n");
    EXPECT_EQ(card.version, "3.0");
    ASSERT_TRUE(card.nameLine);
    // nameLine spans the whole folded FN line, continuation and final line end included; unfolding
    // drops the CR LF and one blank, which gives "Ann Lee".
    EXPECT_EQ(text.substr(card.nameLine->begin, card.nameLine->end - card.nameLine->begin),
              "FN:Ann\r\n  Lee\r\n");
    // numberLines are indexed like the Contact's numbers: index 2 is the cell line, and index 0
    // (work) is empty here.
    ASSERT_TRUE(card.numberLines[2]);
    EXPECT_EQ(text.substr(card.numberLines[2]->begin,
                          card.numberLines[2]->end - card.numberLines[2]->begin),
              "TEL;TYPE=CELL:1\r\n");
    EXPECT_FALSE(card.numberLines[0]);
    // endLineBegin is the offset where END:VCARD starts, so the substring from it runs to the end
    // of the input.
    EXPECT_EQ(text.substr(card.endLineBegin), "END:VCARD\r\n");
    EXPECT_EQ(card.contact.name, "Ann Lee");
}

// The text as UTF-16, with or without a byte-order mark.
std::string utf16(const std::string& ascii, bool littleEndian, bool mark) {
    // Each ASCII character becomes a unit with a zero high byte; the mark is the unit FE FF, so
    // little-endian order writes FF FE first.
    std::string out;
    auto unit = [&](char hi, char lo) {
        out += littleEndian ? lo : hi;
        out += littleEndian ? hi : lo;
    };
    if (mark) unit('\xFE', '\xFF');
    for (char c : ascii) unit('\0', c);
    return out;
}

// The files address books write: with a UTF-8 byte-order mark, in UTF-16 (vCard 2.1 exports
// of some of them), or with a CR alone at the end of each line. Every card is read.
TEST(VCardReader, ByteOrderMarksUtf16AndCarriageReturnLines) {
    // Two cards: the first has only N, so its name comes from "Lee;Ann" as "Ann Lee"; the second
    // has no VERSION line.
    const std::string lines[] = {"BEGIN:VCARD",   "VERSION:2.1",  "N:Lee;Ann",
                                 "TEL;CELL:0171", "END:VCARD",    "BEGIN:VCARD",
                                 "FN:Bo",         "TEL;WORK:022", "END:VCARD"};
    auto joined = [&lines](const std::string& end) {
        std::string text;
        for (const std::string& line : lines) text += line + end;
        return text;
    };
    struct Case {
        const char* why;
        std::string file;
        std::string lineEnd;
    };
    const Case cases[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + joined("\r\n"), "\r\n"},
        {"CR alone", joined("\r"), "\r"},
        {"UTF-16 little-endian with a mark", utf16(joined("\r\n"), true, true), "\r\n"},
        {"UTF-16 big-endian with a mark", utf16(joined("\r\n"), false, true), "\r\n"},
        {"UTF-16 little-endian without one", utf16(joined("\n"), true, false), "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<VCard> cards;
        // utf8TextSource sits between the bytes and the reader and turns each form into UTF-8, the
        // UTF-16 form without a mark included.
        EXPECT_TRUE(readVCards(utf8TextSource(memoryByteSource(c.file.data(), c.file.size())),
                               [&cards](const VCard& card) { cards.push_back(card); }));
        ASSERT_EQ(cards.size(), 2u);
        EXPECT_EQ(cards[0].contact, (Contact{"Ann Lee", "", "", "0171"}));
        EXPECT_EQ(cards[1].contact, (Contact{"Bo", "022", "", ""}));
        // lineEnd records the ending seen in the converted text, CR alone included.
        EXPECT_EQ(cards[0].lineEnd, c.lineEnd);
    }
}

TEST(VCardReader, Utf16TextIsReadAsUtf8) {
    // "Zoë 😀" with its surrogate pair, a lone surrogate, and an odd byte at the end.
    std::string file = "\xFF\xFE";
    // Written little-endian after the FF FE mark; the emoji takes two surrogate units.
    for (char16_t u : std::u16string(u"FN:Zo\u00EB \U0001F600\n")) {
        file += static_cast<char>(u & 0xFF);
        file += static_cast<char>(u >> 8);
    }
    // After the text comes a high surrogate with 'A' behind it instead of a low one, then a single
    // byte that leaves the input one byte short of a unit.
    file += std::string(
                "\x00\xD8"
                "A\0",
                4) +
            "\n";
    auto source = utf8TextSource(memoryByteSource(file.data(), file.size()));
    std::string text;
    // The buffer is smaller than the emoji's four-byte UTF-8 sequence, so the source must carry
    // unfinished sequences across calls.
    char buffer[3];  // small reads: sequences are handed out across them
    for (std::ptrdiff_t n; (n = source(buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    // The lone surrogate and the odd byte each become the replacement character EF BF BD, and the
    // 'A' between them survives.
    EXPECT_EQ(text,
              "FN:Zo\xC3\xAB \xF0\x9F\x98\x80\n\xEF\xBF\xBD"
              "A\xEF\xBF\xBD");
}

}  // namespace
}  // namespace talvo
