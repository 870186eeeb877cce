// vCard files come from any address book. Whatever they hold, the reader yields texts on one
// line in well-formed UTF-8 and line positions inside the input, and writing a card back
// leaves a file that reads again.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "records/utf8_text.h"
#include "records/vcard_reader.h"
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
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
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    talvo::Contact edited{"Edited, Name; \\ x", "+1 555", "", "017 12"};
    talvo::updateContactsSource(path, cards[0].contact.name, edited);
    std::size_t again = 0;
    if (!talvo::readVCardFile(path, [&again](const talvo::VCard&) { ++again; })) __builtin_trap();
    return 0;
}
