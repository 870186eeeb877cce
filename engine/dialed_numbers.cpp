/*
 * Keeps the recently dialled numbers as a 50-slot ring mirrored in a text file, plus an unbounded
 * list used to spot repeats. load resets the slots and the list from the file and sets the ring
 * index just past the loaded words; record relies on it having run. record rewrites the whole file
 * from the slots before it advances the ring.
 */
#include "engine/dialed_numbers.h"

#include <algorithm>

namespace talvo {
namespace {

bool isBlank(char c) {
    // '\t' to '\r' covers tab, LF, VT, FF and CR, so CR LF line ends separate words.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::vector<std::string> parseDialedNumbers(std::string_view content) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (words.size() < DialedNumbers::kSlots) {
        while (i < content.size() && isBlank(content[i])) ++i;
        if (i == content.size()) break;
        std::size_t start = i;
        while (i < content.size() && !isBlank(content[i])) ++i;
        // A longer word is cut to 49 characters and the rest of it is skipped.
        words.emplace_back(content.substr(start, std::min(i - start, DialedNumbers::kMaxLength)));
    }
    return words;
}

std::string formatDialedNumbers(const std::array<std::string, DialedNumbers::kSlots>& slots) {
    std::string text;
    for (const std::string& number : slots) {
        // A slot that starts with something other than a digit, such as "+46…" or "*21#", ends the
        // text, so it and every slot after it are left out of the file.
        if (number.empty() || !isDigit(number.front())) break;
        text += number;
        text += "\r\n";
    }
    return text;
}

void DialedNumbers::load() {
    slots_ = {};
    listed_.clear();
    auto bytes = files_.readWhole(kDialedNumberFile);
    std::vector<std::string> words;
    if (bytes)
        words = parseDialedNumbers(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    for (std::size_t i = 0; i < words.size(); ++i) {
        slots_[i] = words[i];
        listed_.push_back(words[i]);
    }
    // Fifty loaded words give 0, so the first new number overwrites slot 0.
    ring_ = words.size() % kSlots;
}

bool DialedNumbers::record(std::string_view number) {
    // Repeats are checked against the full number, while the slot stores at most 49 characters of
    // it.
    if (std::find(listed_.begin(), listed_.end(), number) != listed_.end()) return false;
    slots_[ring_] = std::string(number.substr(0, kMaxLength));
    listed_.emplace_back(number);
    // Saves before the ring advances, so the new slot is in the file. A failed write is not
    // reported: record still returns true.
    save();
    ring_ = (ring_ + 1) % kSlots;
    return true;
}

bool DialedNumbers::save() const {
    std::string text = formatDialedNumbers(slots_);
    return files_.replaceWhole(kDialedNumberFile, text.data(), text.size());
}

}  // namespace talvo
