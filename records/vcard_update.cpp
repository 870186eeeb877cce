/*
 * Writes an edited contact back into the vCard file it was read from. updateContactsSource reads
 * each file with readVCards and keeps the first card whose shown name matches, along with the
 * file's encoding. splicesFor turns the differences into byte ranges of the file's UTF-8 text,
 * each with a replacement line. replaceFile then rewinds the file and streams it through
 * copySpliced into a TextEncoder in the original encoding. Only the FN line and the recorded TEL
 * lines are replaced, and new lines go before END:VCARD.
 */
#include "records/vcard_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "records/contacts_source.h"
#include "records/phone_book_record.h"
#include "records/source_rewrite.h"
#include "records/utf8_text.h"
#include "records/vcard_reader.h"
#include "records/vcard_text_source.h"
#include "records/write_all.h"

namespace talvo {
namespace {

// Lines longer than this are folded, as the format asks of writers.
constexpr std::size_t kFoldAt = 75;

enum class Form { V21, V30, V40 };

// Only exactly "2.1" and "4.0" are recognized; any other VERSION, or none, is written as 3.0.
Form formOf(const VCard& card) {
    if (card.version == "2.1") return Form::V21;
    if (card.version == "4.0") return Form::V40;
    return Form::V30;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// In 2.1 commas stay unescaped and a line break becomes a blank. A carriage return is dropped so
// that CRLF gives one break, and other control characters become blanks.
std::string escapedText(std::string_view text, Form form) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == ';' || (c == ',' && form != Form::V21)) {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += form == Form::V21 ? " " : "\\n";
        } else if (c == '\r') {
            continue;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// The line's group and name with its parameters as written, less those that described the
// old value's encoding.
std::string headWithoutEncoding(const VCardProperty& property, std::string_view name,
                                bool utf8Charset) {
    // The new value is plain UTF-8, so the old ENCODING and CHARSET parameters no longer describe
    // it. The group and every other parameter are kept as written.
    std::string head = property.group.empty() ? std::string() : property.group + ".";
    head += name;
    for (const auto& param : property.params) {
        if (param.name == "ENCODING" || param.name == "CHARSET") continue;
        head += ';';
        head += param.raw;
    }
    if (utf8Charset) head += ";CHARSET=UTF-8";
    return head;
}

// Each output line carries at most kFoldAt bytes: a 150-byte ASCII line gives 75 bytes, then a
// blank plus 74, then a blank plus 1. When fit yields nothing, the piece is cut at the byte count
// so the loop advances. An empty line still gets its line end.
std::string foldedLine(std::string_view line, std::string_view eol) {
    std::string out;
    bool first = true;
    while (!line.empty()) {
        std::size_t room = first ? kFoldAt : kFoldAt - 1;
        std::string_view piece = utf8::fit(line, room);
        if (piece.empty()) piece = line.substr(0, room);
        if (!first) out += ' ';
        out.append(piece);
        out.append(eol);
        line.remove_prefix(piece.size());
        first = false;
    }
    if (first) out.append(eol);
    return out;
}

bool isTelUri(const VCardProperty& property) {
    auto value = decodeVCardValue(property);
    if (!value) return false;
    std::string_view text = *value;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text.size() >= 4 && equalsNoCaseAscii(text.substr(0, 4), "tel:");
}

const char* insertedType(ContactNumber field, Form form) {
    static const char* const kTypes[3][3] = {
        {"WORK", "TYPE=WORK", "TYPE=work"},
        {"HOME", "TYPE=HOME", "TYPE=home"},
        {"CELL", "TYPE=CELL", "TYPE=cell"},
    };
    return kTypes[static_cast<int>(field)][static_cast<int>(form)];
}

struct Splice {
    std::uint64_t begin;
    std::uint64_t end;
    std::string text;
};

// Both sides are compared as the phone book shows them, cut to its limits. A name longer than the
// limit is therefore rewritten only when its shown text was edited.
std::vector<Splice> splicesFor(const VCard& card, const Contact& edited) {
    Form form = formOf(card);
    std::string_view eol = card.lineEnd;
    // Only 2.1 lines get CHARSET=UTF-8, and only for non-ASCII text.
    bool v21Utf8 = form == Form::V21;
    std::vector<Splice> splices;
    std::vector<Splice> inserted;

    std::string_view newName = utf8::fit(edited.name, kPhoneBookNameMax);
    if (newName != utf8::fit(card.contact.name, kPhoneBookNameMax)) {
        bool charset = v21Utf8 && !isAscii(newName);
        if (card.nameLine) {
            std::string line = headWithoutEncoding(card.nameLine->property, "FN", charset) + ":" +
                               escapedText(newName, form);
            splices.push_back({card.nameLine->begin, card.nameLine->end, foldedLine(line, eol)});
        } else {
            std::string line =
                std::string(charset ? "FN;CHARSET=UTF-8" : "FN") + ":" + escapedText(newName, form);
            inserted.push_back({card.endLineBegin, card.endLineBegin, foldedLine(line, eol)});
        }
    }
    for (auto field : {ContactNumber::Business, ContactNumber::Home, ContactNumber::Mobile}) {
        std::string_view newNumber = utf8::fit(numberOf(edited, field), kPhoneBookNumberMax);
        if (newNumber == utf8::fit(numberOf(card.contact, field), kPhoneBookNumberMax)) continue;
        const auto& old = card.numberLines[static_cast<std::size_t>(field)];
        bool charset = v21Utf8 && !isAscii(newNumber);
        // An emptied number removes its line. An old tel: value keeps its URI form and is written
        // without text escaping.
        if (old && newNumber.empty()) {
            splices.push_back({old->begin, old->end, std::string()});
        } else if (old) {
            std::string value = isTelUri(old->property) ? "tel:" + std::string(newNumber)
                                                        : escapedText(newNumber, form);
            std::string line = headWithoutEncoding(old->property, "TEL", charset) + ":" + value;
            splices.push_back({old->begin, old->end, foldedLine(line, eol)});
        } else if (!newNumber.empty()) {
            std::string line = std::string("TEL;") + insertedType(field, form) +
                               (charset ? ";CHARSET=UTF-8" : "") + ":" +
                               escapedText(newNumber, form);
            inserted.push_back({card.endLineBegin, card.endLineBegin, foldedLine(line, eol)});
        }
    }
    // New lines go before END:VCARD; a card cut short has no end to put them before.
    if (card.complete) splices.insert(splices.end(), inserted.begin(), inserted.end());
    // Replacements sort before insertions, which all share the END position. The stable sort keeps
    // those insertions in the order name, business, home, mobile.
    std::stable_sort(splices.begin(), splices.end(),
                     [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
    return splices;
}

// Copies the text of `in` to `out` with `splices` applied; positions are those of the text.
bool copySpliced(ByteSource in, const std::vector<Splice>& splices, TextEncoder& out) {
    // Splices must be sorted by begin and must not overlap. cursor starts past any replaced bytes
    // that spill into this buffer. Example: splice {10, 20, "X"} over bytes 0 to 99 copies 0 to
    // 10, writes X, then copies 20 to 100.
    char buffer[64 * 1024];
    std::uint64_t position = 0;   // of buffer[0]
    std::uint64_t skipUntil = 0;  // the end of the bytes the last splice replaced
    std::size_t next = 0;
    for (;;) {
        std::ptrdiff_t n = in(buffer, sizeof buffer);
        if (n < 0) return false;
        const std::uint64_t end = position + static_cast<std::uint64_t>(n);
        std::uint64_t cursor = std::max(position, std::min(end, skipUntil));
        // At the end of the text only what is inserted there is left.
        while (cursor < end || (n == 0 && next < splices.size())) {
            // A splice with begin equal to end inserts without skipping, so several insertions at
            // one position go out one after another.
            if (next < splices.size() && splices[next].begin <= cursor) {
                if (!out.put(splices[next].text)) return false;
                skipUntil = splices[next].end;
                ++next;
                cursor = std::max(cursor, std::min(end, skipUntil));
                continue;
            }
            if (n == 0) break;
            std::uint64_t stop = end;
            if (next < splices.size()) stop = std::min(stop, splices[next].begin);
            if (!out.put(std::string_view(buffer + (cursor - position),
                                          static_cast<std::size_t>(stop - cursor))))
                return false;
            cursor = stop;
        }
        if (n == 0) break;
        position = end;
    }
    return out.finish();
}

SourceUpdateResult failure(const char* text) {
    return SourceUpdateResult{SourceUpdateOutcome::Failed,
                              UserMessage{phone_book_text::kContactsErrorCaption, text}};
}

// Writes the text of `in` (in `form`) with `splices` applied as the new content of `path`, in
// the same form.
bool replaceFile(const std::string& path, int in, const TextForm& form, const struct stat& old,
                 const std::vector<Splice>& splices) {
    return rewriteUserFile(path, old, [in, &form, &splices](int out) {
        // The descriptor was read to its end while finding the card, so it is rewound and decoded
        // again. Offsets match because both passes go through utf8TextSource with the same form.
        if (::lseek(in, 0, SEEK_SET) != 0) return false;
        TextEncoder encoder(
            form, [out](const char* data, std::size_t size) { return writeAll(out, data, size); });
        return copySpliced(utf8TextSource(fileByteSource(in)), splices, encoder);
    });
}

}  // namespace

SourceUpdateResult updateContactsSource(const std::string& source, std::string_view oldName,
                                        const Contact& edited) {
    if (source.empty()) return SourceUpdateResult{SourceUpdateOutcome::NoSource, std::nullopt};
    auto paths = contactsSourceFiles(source);
    if (!paths) return failure(phone_book_text::kContactsSourceUnreadable);
    // Only the first matching card of the first file that has one is updated. A file that cannot
    // be read ends the search with a failure.
    std::string_view wanted = utf8::fit(oldName, kPhoneBookNameMax);
    for (const auto& path : *paths) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return failure(phone_book_text::kContactsSourceUnreadable);
        std::optional<VCard> found;
        auto form = std::make_shared<TextForm>();
        bool read = readVCards(
            utf8TextSource(fileByteSource(fd), form), [&found, wanted](const VCard& card) {
                if (!found && utf8::fit(card.contact.name, kPhoneBookNameMax) == wanted)
                    found = card;
            });
        // The mode from fstat goes to the rewrite and is tested for write bits below.
        struct stat st {};
        if (!read || ::fstat(fd, &st) != 0) {
            ::close(fd);
            return failure(phone_book_text::kContactsSourceUnreadable);
        }
        if (!found) {
            ::close(fd);
            continue;
        }
        auto splices = splicesFor(*found, edited);
        SourceUpdateResult result{SourceUpdateOutcome::Unchanged, std::nullopt};
        if (!splices.empty()) {
            // A file marked read-only stays as it is, although its folder would allow a
            // replacement (and also for a user whom the system lets write anything).
            bool writable = ::access(path.c_str(), W_OK) == 0 && (st.st_mode & 0222) != 0;
            // Any failure to write, a read-only file included, is reported as unwritable.
            bool written = writable && replaceFile(path, fd, *form, st, splices);
            result = written ? SourceUpdateResult{SourceUpdateOutcome::Updated, std::nullopt}
                             : failure(phone_book_text::kContactsSourceUnwritable);
        }
        ::close(fd);
        return result;
    }
    return SourceUpdateResult{SourceUpdateOutcome::NotFound, std::nullopt};
}

}  // namespace talvo
