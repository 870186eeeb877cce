// Results from the SMS server: the reader and the outcome text built from what it found.
#include <cstddef>
#include <cstdint>

#include "services/sms_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto result = talvo::readSmsResult(data, size)) {
        std::string text = talvo::smsResultText(*result);
        if (result->destination && result->destination->size() > talvo::kSmsNumberMax)
            __builtin_trap();
        (void)text;
    }
    return 0;
}
