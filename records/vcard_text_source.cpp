/*
 * Converts between a vCard file's own encoding and the UTF-8 that the readers work on.
 * utf8TextSource wraps a byte source in a closure over a DecodeState. That state sniffs the first
 * bytes once, then either passes UTF-8 through or transcodes UTF-16 chunks, holding an odd byte
 * and a pending high surrogate between chunks. TextEncoder goes the other way for writing: put
 * converts UTF-8 pieces to UTF-16 units and keeps an unfinished sequence for the next put, and
 * finish comes last.
 */
#include "records/vcard_text_source.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "records/utf8_text.h"

namespace talvo {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr char32_t kReplacement = 0xFFFD;

bool isHigh(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The form the first bytes of a file show.
TextForm sniff(std::string& head) {
    auto byte = [&head](std::size_t i) { return static_cast<unsigned char>(head[i]); };
    TextForm form;
    // A file shorter than two bytes stays UTF-8. A non-zero byte followed by a zero byte, as in
    // "B\0E\0", means little-endian, and the reverse means big-endian. Only a UTF-16 byte-order
    // mark is removed.
    if (head.size() < 2) return form;
    if (byte(0) == 0xFF && byte(1) == 0xFE) {
        form = {TextEncoding::Utf16Le, true};
    } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
        form = {TextEncoding::Utf16Be, true};
    } else if (byte(0) != 0 && byte(1) == 0) {
        form.encoding = TextEncoding::Utf16Le;
    } else if (byte(0) == 0 && byte(1) != 0) {
        form.encoding = TextEncoding::Utf16Be;
    }
    if (form.byteOrderMark) head.erase(0, 2);
    return form;
}

struct DecodeState {
    ByteSource raw;
    std::shared_ptr<TextForm> found;
    bool sniffed = false;
    TextForm form;
    std::string decoded;  // UTF-8 not yet handed out, from `at` on
    std::size_t at = 0;
    std::string carry;  // an odd byte of a UTF-16 unit
    char16_t high = 0;  // a high surrogate waiting for its low one
    bool ended = false;

    // An odd last byte stays in carry for the next call, and a high surrogate waits in high across
    // calls. Example: D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. An unmatched
    // high or a lone low becomes U+FFFD, and the unit after an unmatched high is still decoded.
    void decode(const char* bytes, std::size_t size) {
        carry.append(bytes, size);
        std::size_t i = 0;
        for (; i + 1 < carry.size(); i += 2) {
            auto b0 = static_cast<unsigned char>(carry[i]);
            auto b1 = static_cast<unsigned char>(carry[i + 1]);
            auto u = static_cast<char16_t>(form.encoding == TextEncoding::Utf16Le ? b0 | (b1 << 8)
                                                                                  : (b0 << 8) | b1);
            if (high != 0) {
                if (isLow(u)) {
                    utf8::append(decoded,
                                 0x10000 + ((char32_t(high) - 0xD800) << 10) + (u - 0xDC00));
                    high = 0;
                    continue;
                }
                utf8::append(decoded, kReplacement);
                high = 0;
            }
            if (isHigh(u)) {
                high = u;
            } else {
                utf8::append(decoded, isLow(u) ? kReplacement : char32_t(u));
            }
        }
        carry.erase(0, i);
    }

    std::ptrdiff_t read(char* buffer, std::size_t capacity) {
        // The first call reads until it has two bytes or the source ends, so sniff sees a whole
        // pair even from a source that hands out single bytes.
        if (!sniffed) {
            std::string head(kChunk, '\0');
            std::size_t got = 0;
            while (got < 2) {
                std::ptrdiff_t n = raw(head.data() + got, head.size() - got);
                if (n < 0) return -1;
                if (n == 0) break;
                got += static_cast<std::size_t>(n);
            }
            head.resize(got);
            form = sniff(head);
            if (found) *found = form;
            sniffed = true;
            if (form.encoding == TextEncoding::Utf8)
                decoded = std::move(head);
            else
                decode(head.data(), head.size());
        }
        for (;;) {
            if (at < decoded.size()) {
                std::size_t n = std::min(capacity, decoded.size() - at);
                std::memcpy(buffer, decoded.data() + at, n);
                at += n;
                return static_cast<std::ptrdiff_t>(n);
            }
            // Clearing the buffer once it has been handed out keeps decoded from growing with the
            // file.
            decoded.clear();
            at = 0;
            if (form.encoding == TextEncoding::Utf8) return raw(buffer, capacity);
            if (ended) return 0;
            char chunk[kChunk];
            std::ptrdiff_t n = raw(chunk, sizeof chunk);
            if (n < 0) return -1;
            if (n == 0) {
                ended = true;
                // A leftover odd byte or high surrogate becomes one U+FFFD. ended then makes the
                // following pass return 0.
                if (high != 0 || !carry.empty()) utf8::append(decoded, kReplacement);
                continue;
            }
            decode(chunk, static_cast<std::size_t>(n));
        }
    }
};

}  // namespace

ByteSource utf8TextSource(ByteSource raw, std::shared_ptr<TextForm> form) {
    auto state = std::make_shared<DecodeState>();
    state->raw = std::move(raw);
    state->found = std::move(form);
    // The closure owns the state through a shared pointer, so copies of the returned source read
    // the same stream.
    return [state](char* buffer, std::size_t capacity) { return state->read(buffer, capacity); };
}

TextEncoder::TextEncoder(TextForm form, std::function<bool(const char*, std::size_t)> write)
    : form_(form), write_(std::move(write)) {}

bool TextEncoder::unit(char16_t u) {
    auto hi = static_cast<char>(u >> 8);
    auto lo = static_cast<char>(u & 0xFF);
    if (form_.encoding == TextEncoding::Utf16Le) {
        out_ += lo;
        out_ += hi;
    } else {
        out_ += hi;
        out_ += lo;
    }
    return true;
}

bool TextEncoder::codePoint(char32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        // Example: U+1F600 less 0x10000 is 0xF600, giving D800 + 0x3D = D83D and DC00 + 0x200 =
        // DE00.
        unit(static_cast<char16_t>(0xD800 + (c >> 10)));
        return unit(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
    return unit(static_cast<char16_t>(c));
}

bool TextEncoder::put(std::string_view utf8) {
    if (form_.encoding == TextEncoding::Utf8) return write_(utf8.data(), utf8.size());
    out_.clear();
    if (!started_) {
        started_ = true;
        if (form_.byteOrderMark) unit(0xFEFF);
    }
    carry_.append(utf8);
    std::size_t i = 0;
    while (i < carry_.size()) {
        auto lead = static_cast<unsigned char>(carry_[i]);
        std::size_t length = lead < 0x80    ? 1
                             : lead >= 0xF0 ? 4
                             : lead >= 0xE0 ? 3
                             : lead >= 0xC0 ? 2
                                            : 0;
        if (length == 0) {  // a stray continuation byte
            codePoint(kReplacement);
            ++i;
            continue;
        }
        // A sequence cut at the end of a piece waits in carry_, so the text may be split anywhere.
        if (i + length > carry_.size()) break;  // the rest comes with the next piece
        // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
        char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
        bool valid = true;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(carry_[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            c = (c << 6) | (next & 0x3F);
        }
        // Only the lead byte is replaced and skipped; the bytes after it are examined again as
        // possible leads.
        if (!valid) {
            codePoint(kReplacement);
            ++i;
            continue;
        }
        codePoint(c);
        i += length;
    }
    carry_.erase(0, i);
    return write_(out_.data(), out_.size());
}

bool TextEncoder::finish() {
    // A sequence still incomplete after the last put becomes one U+FFFD.
    if (form_.encoding == TextEncoding::Utf8 || carry_.empty()) return true;
    carry_.clear();
    out_.clear();
    codePoint(kReplacement);
    return write_(out_.data(), out_.size());
}

}  // namespace talvo
