/*
 * Reads a vCard stream card by card. LogicalLineReader supplies unfolded lines with their byte
 * offsets, and CardBuilder parses each line into a property and collects the open card's name and
 * numbers. When the card ends, finish hands the VCard to the caller's handler and then forgets it.
 * The builder's card_, structuredName_ and numbers_ belong to one card at a time and are cleared
 * by start. Each kept FN and TEL line is stored with its byte range, so the updater can later
 * replace exactly that line.
 */
#include "records/vcard_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "records/utf8_text.h"
#include "records/vcard_text_source.h"

namespace talvo {
namespace {

// More numbers than this on one card are passed over, so a hostile card stays small.
constexpr std::size_t kMaxNumbersKept = 64;

// Only spaces and tabs count as blanks; other whitespace stays.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// Blanks at the ends of a shown text are dropped, runs inside it kept.
std::string shownText(std::string_view utf8Bytes) {
    return std::string(trimmed(utf8::sanitize(utf8Bytes)));
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsNoCaseAscii(text.substr(0, prefix.size()), prefix);
}

// The name is already upper-case, so only the value is compared without case. A grouped or
// parameterized line such as "BEGIN;X=1:VCARD" is an ordinary property, not a card boundary.
bool isBoundary(const VCardProperty& property, std::string_view name) {
    return property.name == name && property.params.empty() && property.group.empty() &&
           equalsNoCaseAscii(trimmed(property.value), "VCARD");
}

std::optional<std::string> decodedName(const VCardProperty& property) {
    auto value = decodeVCardValue(property);
    if (!value) return std::nullopt;
    return shownText(unescapeVCardText(*value));
}

std::optional<std::string> decodedNumber(const VCardProperty& property) {
    auto value = decodeVCardValue(property);
    if (!value) return std::nullopt;
    std::string_view text = trimmed(*value);
    // A tel: URI is taken without backslash unescaping and is cut at its first parameter, so
    // "tel:+1-555-0100;ext=12" gives "+1-555-0100".
    if (startsWithNoCase(text, "tel:")) {
        text.remove_prefix(4);
        text = text.substr(0, text.find(';'));  // parameters such as ";ext=12"
        return shownText(text);
    }
    return shownText(unescapeVCardText(text));
}

struct NumberLine {
    std::vector<std::string> types;
    std::string number;
    VCardLine line;
};

bool hasType(const NumberLine& n, std::string_view type) {
    return std::find(n.types.begin(), n.types.end(), type) != n.types.end();
}

// Mobile is tested first, so a line typed "work,cell" fills mobile, and one typed "home,work"
// fills business.
std::optional<ContactNumber> typedField(const NumberLine& n) {
    if (hasType(n, "cell") || hasType(n, "mobile")) return ContactNumber::Mobile;
    if (hasType(n, "work")) return ContactNumber::Business;
    if (hasType(n, "home")) return ContactNumber::Home;
    return std::nullopt;
}

class CardBuilder {
  public:
    explicit CardBuilder(const VCardHandler& onCard) : onCard_(onCard) {}

    // A BEGIN inside an open card closes that card as incomplete at the new BEGIN's start before
    // opening the next one. Lines outside any card, and lines that do not parse, are dropped.
    void line(const LogicalLine& line) {
        auto property = parseVCardProperty(line.text);
        if (!property) return;
        if (isBoundary(*property, "BEGIN")) {
            finish(line.begin, false);
            start(line);
            return;
        }
        if (!card_) return;
        if (isBoundary(*property, "END")) {
            finish(line.begin, true);
            return;
        }
        take(line, std::move(*property));
    }

    void end(std::uint64_t at) { finish(at, false); }

  private:
    void start(const LogicalLine& line) {
        card_.emplace();
        if (!line.lineEnd.empty()) card_->lineEnd = line.lineEnd;
        card_->begin = line.begin;
        structuredName_.clear();
        numbers_.clear();
    }

    // Only the first non-empty FN and N count, so nameLine is the line whose text became the name.
    // Numbers beyond kMaxNumbersKept are dropped before they are decoded.
    void take(const LogicalLine& line, VCardProperty property) {
        const std::string& name = property.name;
        if (name == "VERSION") {
            card_->version = std::string(trimmed(property.value));
        } else if (name == "FN") {
            if (card_->nameLine) return;
            auto text = decodedName(property);
            if (!text || text->empty()) return;
            card_->contact.name = std::move(*text);
            card_->nameLine = VCardLine{line.begin, line.end, std::move(property)};
        } else if (name == "N") {
            if (!structuredName_.empty()) return;
            if (auto value = decodeVCardValue(property))
                structuredName_ = nameFromStructured(*value);
        } else if (name == "TEL") {
            if (numbers_.size() >= kMaxNumbersKept) return;
            auto number = decodedNumber(property);
            if (!number || number->empty()) return;
            auto types = vcardTypes(property);
            numbers_.push_back(NumberLine{std::move(types), std::move(*number),
                                          VCardLine{line.begin, line.end, std::move(property)}});
        }
    }

    // Each opened card reaches the handler once. Resetting card_ afterwards makes a later finish,
    // such as end() after END:VCARD, do nothing.
    void finish(std::uint64_t endLineBegin, bool complete) {
        if (!card_) return;
        VCard& card = *card_;
        card.complete = complete;
        card.endLineBegin = endLineBegin;
        if (card.contact.name.empty()) card.contact.name = structuredName_;
        assignNumbers(card);
        onCard_(card);
        card_.reset();
    }

    // Typed numbers are placed first so they win their fields; untyped ones then fill the first
    // empty field of business, home, mobile. Example: untyped A, untyped B, then CELL C give
    // mobile C, business A and home B, and a further untyped number is dropped.
    void assignNumbers(VCard& card) {
        std::vector<const NumberLine*> untyped;
        for (const auto& n : numbers_) {
            if (hasType(n, "fax") || hasType(n, "pager")) continue;
            auto field = typedField(n);
            if (!field) {
                untyped.push_back(&n);
                continue;
            }
            place(card, *field, n);
        }
        for (const NumberLine* n : untyped) {
            for (auto field :
                 {ContactNumber::Business, ContactNumber::Home, ContactNumber::Mobile}) {
                if (numberOf(card.contact, field).empty()) {
                    place(card, field, *n);
                    break;
                }
            }
        }
    }

    // The first number wins, so a filled field keeps its number. numberLines records the line at
    // the field's index so the updater can rewrite it.
    static void place(VCard& card, ContactNumber field, const NumberLine& n) {
        std::string& slot = numberOf(card.contact, field);
        if (!slot.empty()) return;
        slot = n.number;
        card.numberLines[static_cast<std::size_t>(field)] = n.line;
    }

    const VCardHandler& onCard_;
    std::optional<VCard> card_;
    std::string structuredName_;
    std::vector<NumberLine> numbers_;
};

// Replaces the commas that separate several values of one component by blanks and removes
// the escapes.
std::string componentText(std::string_view component) {
    // Escaped pairs are copied whole, so "\," survives as a literal comma after unescaping, while
    // bare commas become blanks: "Anne,Marie" gives "Anne Marie" and "A\,B" gives "A,B".
    std::string separated;
    for (std::size_t i = 0; i < component.size(); ++i) {
        if (component[i] == '\\' && i + 1 < component.size()) {
            separated += component[i];
            separated += component[++i];
        } else {
            separated += component[i] == ',' ? ' ' : component[i];
        }
    }
    return shownText(unescapeVCardText(separated));
}

}  // namespace

std::string nameFromStructured(std::string_view value) {
    auto parts = splitVCardStructured(value);
    // Padding to five parts lets a short value such as "Doe;John" index every component. Example:
    // "Doe;John;;Dr.;" gives "Dr. John Doe".
    parts.resize(std::max<std::size_t>(parts.size(), 5));
    std::string name;
    // Family; given; additional; prefixes; suffixes.
    for (std::size_t index : {3, 1, 2, 0, 4}) {
        std::string part = componentText(parts[index]);
        if (part.empty()) continue;
        if (!name.empty()) name += ' ';
        name += part;
    }
    return name;
}

bool readVCards(ByteSource source, const VCardHandler& onCard) {
    LogicalLineReader reader(std::move(source));
    CardBuilder builder(onCard);
    LogicalLine line;
    std::uint64_t end = 0;
    // end keeps the end of the last line, so a card still open when the stream ends is closed
    // there.
    while (reader.next(line)) {
        builder.line(line);
        end = line.end;
    }
    builder.end(end);
    return !reader.failed();
}

bool readVCardFile(const std::string& path, const VCardHandler& onCard) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = readVCards(utf8TextSource(fileByteSource(fd)), onCard);
    ::close(fd);
    return ok;
}

std::optional<std::size_t> countVCards(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Physical lines are scanned without parsing or unfolding, so only lines reading exactly
    // BEGIN:VCARD (in any case, blanks trimmed) are counted.
    PhysicalLineReader reader(utf8TextSource(fileByteSource(fd)));
    PhysicalLine line;
    std::size_t count = 0;
    while (reader.next(line))
        if (equalsNoCaseAscii(trimmed(line.text), "BEGIN:VCARD")) ++count;
    bool failed = reader.failed();
    ::close(fd);
    if (failed) return std::nullopt;
    return count;
}

}  // namespace talvo
