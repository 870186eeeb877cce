/*
 * Converts between the phone's wire form and plain text on the operator's side, in one of two
 * modes set by WireSettings. In xor mode each byte is xored with the datagram's own random prefix.
 * In additive mode a fixed prefix is followed by the text plus a repeating key. When the settings
 * are not active, both directions copy the bytes unchanged.
 */
#include "sim/operator_wire.h"

#include "platform/win_rand.h"

namespace talvo {
namespace {

std::uint8_t keyByteAt(const WireSettings& settings, std::size_t i) {
    // An empty key acts as all zero bytes; otherwise the key repeats every keyLength bytes,
    // counted from the first text byte.
    return settings.keyLength > 0 ? settings.key[i % settings.keyLength] : 0;
}

// The datagram byte the phone decodes as `t` with key byte `k`: the phone subtracts one more
// whenever its difference goes below zero, so a sum that wraps carries one extra.
std::uint8_t encodeForPhone(std::uint8_t t, std::uint8_t k) {
    // For example, t 0xF0 and k 0x20 sum to 0x110, which is sent as 0x11 rather than 0x10.
    int sum = t + k;
    return static_cast<std::uint8_t>(sum < 256 ? sum : sum + 1 - 256);
}

}  // namespace

void operatorUnwrap(const WireSettings& settings, const std::uint8_t* data, std::size_t n,
                    std::vector<std::uint8_t>& out) {
    out.clear();
    if (!settings.active()) {
        out.assign(data, data + n);
        return;
    }
    const std::size_t p = settings.prefixLength;
    // A datagram no longer than the prefix leaves out empty.
    if (n <= p) return;
    out.reserve(n - p);
    for (std::size_t i = p; i < n; ++i) {
        // Datagram position i is p plus the text index, and i % p equals that text index % p,
        // which is the prefix byte the wrap below used.
        if (settings.xorMode)
            out.push_back(static_cast<std::uint8_t>(data[i] ^ data[i % p]));
        else
            out.push_back(static_cast<std::uint8_t>(data[i] - keyByteAt(settings, i - p)));
    }
}

bool operatorWrap(const WireSettings& settings, const std::uint8_t* text, std::size_t n,
                  std::vector<std::uint8_t>& out) {
    out.clear();
    if (!settings.active()) {
        out.assign(text, text + n);
        return true;
    }
    const std::size_t p = settings.prefixLength;
    out.reserve(p + n + settings.suffixLength);
    if (settings.xorMode) {
        for (std::size_t i = 0; i < p; ++i)
            out.push_back(static_cast<std::uint8_t>(rand15() % 135 + 1));
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(static_cast<std::uint8_t>(text[i] ^ out[i % p]));
        return true;
    }
    bool carried = true;
    out.insert(out.end(), settings.prefix, settings.prefix + p);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t k = keyByteAt(settings, i);
        // Encoding continues past such a byte; only the returned flag reports that the text was
        // not carried exactly.
        if (text[i] == 0xff && k != 0) carried = false;
        out.push_back(encodeForPhone(text[i], k));
    }
    if (settings.suffixLength > 0)
        out.insert(out.end(), settings.suffix, settings.suffix + settings.suffixLength);
    return carried;
}

}  // namespace talvo
