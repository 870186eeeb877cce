// The recently dialed numbers file is read back as words; whatever it holds, the words fit
// their slots and writing them back never yields more than the slots hold.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/dialed_numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view content(reinterpret_cast<const char*>(data), size);
    auto words = talvo::parseDialedNumbers(content);
    if (words.size() > talvo::DialedNumbers::kSlots) __builtin_trap();
    std::array<std::string, talvo::DialedNumbers::kSlots> slots;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].empty() || words[i].size() > talvo::DialedNumbers::kMaxLength)
            __builtin_trap();
        slots[i] = words[i];
    }
    std::string saved = talvo::formatDialedNumbers(slots);
    if (saved.size() > talvo::DialedNumbers::kSlots * (talvo::DialedNumbers::kMaxLength + 2))
        __builtin_trap();
    // What is written reads back as the same leading words.
    auto again = talvo::parseDialedNumbers(saved);
    for (std::size_t i = 0; i < again.size(); ++i)
        if (again[i] != words[i]) __builtin_trap();
    return 0;
}
