#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "records/vcard_lines.h"

// The character encoding of a vCard file. Most are UTF-8 (with or without a byte-order mark);
// some address books export UTF-16, with a byte-order mark or without one (then told by the
// zero bytes of "BEGIN"). A UTF-16 file is read as its UTF-8 text, and written back in its own
// encoding.
namespace talvo {

enum class TextEncoding { Utf8, Utf16Le, Utf16Be };

struct TextForm {
    TextEncoding encoding = TextEncoding::Utf8;
    bool byteOrderMark = false;  // a UTF-16 file began with one
};

// `raw` as UTF-8: unchanged for a UTF-8 file (its byte-order mark included), transcoded for a
// UTF-16 one (its byte-order mark dropped; a lone surrogate becomes U+FFFD). The form found is
// stored in `*form` once the first bytes have been read, when `form` is given.
ByteSource utf8TextSource(ByteSource raw, std::shared_ptr<TextForm> form = nullptr);

// Writes UTF-8 text in `form`: unchanged for UTF-8, otherwise as UTF-16 (with the byte-order
// mark first when the form had one). `write` takes the encoded bytes and says whether they
// were written.
class TextEncoder {
  public:
    TextEncoder(TextForm form, std::function<bool(const char*, std::size_t)> write);
    bool put(std::string_view utf8);
    // Writes what is left of a sequence cut off at the end.
    bool finish();

  private:
    bool unit(char16_t u);
    bool codePoint(char32_t c);

    TextForm form_;
    std::function<bool(const char*, std::size_t)> write_;
    std::string carry_;  // the start of a UTF-8 sequence not yet whole
    std::string out_;
    bool started_ = false;
};

}  // namespace talvo
