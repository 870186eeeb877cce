// Microphone recordings for the file audio backend come from whoever starts the phone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "media/wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    talvo::WavLayout layout;
    std::string error;
    std::span<const std::uint8_t> bytes(data, size);
    if (!talvo::parseWav(bytes, layout, error)) return 0;
    if (layout.dataOffset > size || layout.dataBytes > size - layout.dataOffset) std::abort();
    if (talvo::isPhoneFormat(layout.format, error) && layout.dataBytes % 2 != 0) std::abort();
    // Touch every sample the layout promises.
    unsigned sum = 0;
    for (std::size_t i = 0; i < layout.dataBytes; ++i) sum += data[layout.dataOffset + i];
    return static_cast<int>(sum & 0);
}
