/*
 * Computes an MD5 digest with the system md5.h routines and writes it out as lower-case
 * hexadecimal.
 */
#include "platform/md5.h"

#include <md5.h>

namespace talvo {

std::string md5Hex(std::string_view bytes) {
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::uint8_t digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &context);

    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * MD5_DIGEST_LENGTH);
    for (std::uint8_t byte : digest) {
        // The high nibble comes first, so byte 0xa3 becomes "a3".
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 0x0f]);
    }
    return text;
}

}  // namespace talvo
