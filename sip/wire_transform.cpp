/*
 * Applies and undoes the datagram transform, choosing the xor or additive form by `xorMode` once
 * `active()` holds. Sending builds a fresh datagram in `out` and ends with random padding.
 * Receiving works in place on the caller's buffer and shifts the text to its start with memmove.
 * Every random byte comes from rand15(), so wrapForSend draws in a fixed order: prefix bytes, then
 * the padding count, then the padding bytes.
 */
#include "sip/wire_transform.h"

#include <cstring>

#include "platform/win_rand.h"

namespace talvo {
namespace {

std::uint8_t xorPrefixByte() {
    // The range is 1 to 135, so a prefix byte is never zero.
    return static_cast<std::uint8_t>(rand15() % 135 + 1);
}

void appendPadding(std::vector<std::uint8_t>& out) {
    // The count (0 to 99) is drawn even when it goes unused. Padding is skipped whole when it
    // would reach the ceiling: a size of 1100 plus a count of 60 gives 1160, so none is added.
    auto count = static_cast<std::size_t>(rand15() % 100);
    if (out.size() + count >= kPaddingCeiling) return;
    for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(rand15()));
}

void wrapXor(const WireSettings& settings, const std::uint8_t* msg, std::size_t n,
             std::vector<std::uint8_t>& out) {
    const std::size_t p = settings.prefixLength;
    for (std::size_t i = 0; i < p; ++i) out.push_back(xorPrefixByte());
    // `out[i % p]` reads the prefix bytes just pushed. They sit at the start of `out` only because
    // wrapForSend cleared it, and p is at least 1 because `active()` held.
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(static_cast<std::uint8_t>(msg[i] ^ out[i % p]));
}

void wrapAdditive(const WireSettings& settings, const std::uint8_t* msg, std::size_t n,
                  std::vector<std::uint8_t>& out) {
    out.insert(out.end(), settings.prefix, settings.prefix + settings.prefixLength);
    const std::size_t k = settings.keyLength;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t added = k > 0 ? settings.key[i % k] : 0;
        out.push_back(static_cast<std::uint8_t>(msg[i] + added));
    }
    if (settings.suffixLength > 0)
        out.insert(out.end(), settings.suffix, settings.suffix + settings.suffixLength);
}

std::uint8_t subtractKeyByte(std::uint8_t byte, std::uint8_t keyByte) {
    int difference = byte - keyByte;
    // For byte 0x05 and key 0x10, the difference is -11, which becomes -12 and is masked to 0xF4.
    // The plain inverse would give 0xF5.
    if (difference < 0) --difference;
    return static_cast<std::uint8_t>(difference & 0xff);
}

std::size_t unwrapXor(const WireSettings& settings, std::uint8_t* data, std::size_t n) {
    const std::size_t p = settings.prefixLength;
    if (n <= p) return 0;
    // `i % p` reaches only positions below p, which this loop never changes, so each step reads
    // the original prefix byte.
    for (std::size_t i = p; i < n; ++i) data[i] ^= data[i % p];
    std::memmove(data, data + p, n - p);
    return n - p;
}

std::size_t unwrapAdditive(const WireSettings& settings, std::uint8_t* data, std::size_t n) {
    const std::size_t p = settings.prefixLength;
    const std::size_t s = settings.suffixLength;
    if (n <= p + s) return 0;
    // The last s bytes (the suffix) are dropped along with the prefix.
    const std::size_t length = n - p - s;
    std::memmove(data, data + p, length);
    const std::size_t k = settings.keyLength;
    if (k == 0) return length;
    for (std::size_t i = 0; i < length; ++i)
        data[i] = subtractKeyByte(data[i], settings.key[i % k]);
    return length;
}

}  // namespace

void wrapForSend(const WireSettings& settings, const std::uint8_t* msg, std::size_t n,
                 std::vector<std::uint8_t>& out) {
    out.clear();
    if (!settings.active()) {
        out.assign(msg, msg + n);
        return;
    }
    // The extra 100 covers the largest padding of 99 bytes.
    out.reserve(settings.prefixLength + n + settings.suffixLength + 100);
    if (settings.xorMode)
        wrapXor(settings, msg, n, out);
    else
        wrapAdditive(settings, msg, n, out);
    appendPadding(out);
}

std::size_t unwrapReceived(const WireSettings& settings, std::uint8_t* data, std::size_t n) {
    if (!settings.active()) return n;
    return settings.xorMode ? unwrapXor(settings, data, n) : unwrapAdditive(settings, data, n);
}

}  // namespace talvo
