#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "records/contact.h"
#include "records/vcard_lines.h"
#include "records/vcard_property.h"

// Cards of a vCard stream (versions 2.1, 3.0, 4.0), read for the phone book: the name from
// FN (from N when there is no FN) and up to three numbers from the TEL lines: a WORK number
// for business, HOME for home, CELL for mobile, and a number without any of these types
// filling the first field still empty. Fax and pager numbers are passed over. Everything
// else on a card is passed over without being kept.
namespace talvo {

// One content line of a card with the bytes it spans in the file.
struct VCardLine {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    VCardProperty property;
};

struct VCard {
    // The texts in UTF-8 on one line each, at full length; empty when the card has none.
    Contact contact;
    std::string version;                // as its VERSION line gives it, or empty
    std::string_view lineEnd = "\r\n";  // how its BEGIN line ends ("\r\n", "\n" or "\r")
    bool complete = false;              // it has its END:VCARD line
    std::optional<VCardLine> nameLine;  // the FN line that gave the name
    // The TEL lines that gave business, home and mobile.
    std::array<std::optional<VCardLine>, 3> numberLines;
    std::uint64_t begin = 0;  // where its BEGIN line starts
    // Where its END line starts; for a card cut short, where the line that ended it starts.
    std::uint64_t endLineBegin = 0;
};

using VCardHandler = std::function<void(const VCard&)>;

// Calls `onCard` for each card in the stream, in order. A card without END:VCARD is taken as
// far as it goes. Returns false on a read error (after the cards read until then).
bool readVCards(ByteSource source, const VCardHandler& onCard);
// The same over a file; false when it cannot be opened or read.
bool readVCardFile(const std::string& path, const VCardHandler& onCard);
// The BEGIN:VCARD lines of a file, for a progress total; nullopt when it cannot be read.
std::optional<std::size_t> countVCards(const std::string& path);

// The name a structured N value stands for: prefix, given, additional names, family name,
// suffix, joined by blanks.
std::string nameFromStructured(std::string_view value);

}  // namespace talvo
