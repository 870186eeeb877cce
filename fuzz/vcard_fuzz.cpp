// vCard files come from any address book, in UTF-8 or UTF-16, with any line ends. Whatever they
// hold, the reader yields texts on one line in well-formed UTF-8 and line positions inside the
// text, a text written back in the file's own encoding reads as the same text, and writing a
// card back leaves a file that reads again.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/utf8_text.h"
#include "records/vcard_reader.h"
#include "records/vcard_text_source.h"
#include "records/vcard_update.h"

namespace {

void checkText(const std::string& text) {
    if (talvo::utf8::sanitize(text) != text) __builtin_trap();
}

void checkLine(const std::optional<talvo::VCardLine>& line, std::size_t size) {
    if (line && (line->begin >= line->end || line->end > size)) __builtin_trap();
}

const std::string& scratchFile() {
    static const std::string path = [] {
        char dir[] = "/tmp/talvo-vcard-fuzz-XXXXXX";
        if (!::mkdtemp(dir)) __builtin_trap();
        return std::string(dir) + "/cards.vcf";
    }();
    return path;
}

}  // namespace

std::string readAll(talvo::ByteSource source) {
    std::string text;
    char buffer[7];  // small pieces: sequences are cut across them
    for (std::ptrdiff_t n; (n = source(buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t rawSize = size;
    const char* raw = reinterpret_cast<const char*>(data);
    auto form = std::make_shared<talvo::TextForm>();
    const std::string text =
        readAll(talvo::utf8TextSource(talvo::memoryByteSource(raw, size), form));
    // Encoded again in its own form, the text reads back the same.
    std::string encoded;
    talvo::TextEncoder encoder(*form, [&encoded](const char* piece, std::size_t n) {
        encoded.append(piece, n);
        return true;
    });
    if (!encoder.put(text) || !encoder.finish()) __builtin_trap();
    if (form->encoding != talvo::TextEncoding::Utf8 && talvo::utf8::sanitize(text) == text &&
        readAll(talvo::utf8TextSource(talvo::memoryByteSource(encoded.data(), encoded.size()))) !=
            text)
        __builtin_trap();

    const char* bytes = text.data();
    size = text.size();
    std::vector<talvo::VCard> cards;
    talvo::readVCards(talvo::memoryByteSource(bytes, size), [&](const talvo::VCard& card) {
        checkText(card.contact.name);
        checkText(card.contact.business);
        checkText(card.contact.home);
        checkText(card.contact.mobile);
        checkLine(card.nameLine, size);
        for (const auto& line : card.numberLines) checkLine(line, size);
        if (card.endLineBegin > size || card.begin > card.endLineBegin) __builtin_trap();
        if (cards.size() < 4) cards.push_back(card);
    });
    if (cards.empty() || cards[0].contact.name.empty()) return 0;

    const std::string& path = scratchFile();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, rawSize, file);
    std::fclose(file);
    talvo::Contact edited{"Edited, Name; \\ x", "+1 555", "", "017 12"};
    talvo::updateContactsSource(path, cards[0].contact.name, edited);
    std::size_t again = 0;
    if (!talvo::readVCardFile(path, [&again](const talvo::VCard&) { ++again; })) __builtin_trap();
    return 0;
}
