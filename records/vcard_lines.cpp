/*
 * Reads vCard input in 64 KiB chunks from a ByteSource and yields lines together with their file
 * offsets. PhysicalLineReader scans its buffer for LF or CR and keeps at most kVCardLineKeep bytes
 * of each line, while the offsets still count every byte. It also handles a CR LF pair split
 * across two chunks. LogicalLineReader holds one physical line of lookahead in pending_ and joins
 * following lines onto the current one while they are folded continuations or quoted-printable
 * soft breaks.
 */
#include "records/vcard_lines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace talvo {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

bool containsNoCase(std::string_view text, std::string_view pattern) {
    if (pattern.size() > text.size()) return false;
    for (std::size_t i = 0; i + pattern.size() <= text.size(); ++i)
        if (equalsNoCase(text.substr(i, pattern.size()), pattern)) return true;
    return false;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// The part of a property line before its value: everything up to the first colon outside
// double quotes.
std::string_view headOf(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) return line.substr(0, i);
    }
    return line;
}

bool isQuotedPrintable(std::string_view line) {
    return containsNoCase(headOf(line), "QUOTED-PRINTABLE");
}

bool isCardBoundary(std::string_view line) {
    auto n = trimmed(line);
    return equalsNoCase(n, "END:VCARD") || equalsNoCase(n, "BEGIN:VCARD");
}

// Bytes past `keep` are dropped, so a multi-megabyte photo line costs no more than the keep limit
// in memory.
void appendKept(std::string& text, std::string_view more, std::size_t keep = kVCardLineKeep) {
    if (text.size() >= keep) return;
    text.append(more.substr(0, keep - text.size()));
}

}  // namespace

PhysicalLineReader::PhysicalLineReader(ByteSource source)
    : source_(std::move(source)), buffer_(kChunk) {}

bool PhysicalLineReader::refill() {
    // Once the source has ended or failed, it is never called again.
    if (ended_) return false;
    for (;;) {
        std::ptrdiff_t n = source_(buffer_.data(), buffer_.size());
        if (n < 0) {
            failed_ = true;
            ended_ = true;
            return false;
        }
        if (n == 0) {
            ended_ = true;
            return false;
        }
        pos_ = 0;
        length_ = static_cast<std::size_t>(n);
        return true;
    }
}

std::string_view PhysicalLineReader::afterCarriageReturn() {
    // A CR that is the last byte of a chunk needs a refill to see whether an LF follows it. At the
    // end of input the CR stands alone.
    if (pos_ == length_ && !refill()) return "\r";
    if (buffer_[pos_] != '\n') return "\r";
    ++pos_;
    ++offset_;
    return "\r\n";
}

bool PhysicalLineReader::next(PhysicalLine& line) {
    line.text.clear();
    line.begin = offset_;
    line.lineEnd = {};
    line.endsInEquals = false;
    bool any = false;
    char last = 0;
    while (line.lineEnd.empty()) {
        if (pos_ == length_ && !refill()) break;
        const char* start = buffer_.data() + pos_;
        std::size_t available = length_ - pos_;
        // The first line end, LF or CR, with the fast search the usual LF lines want.
        const auto* lf = static_cast<const char*>(std::memchr(start, '\n', available));
        std::size_t span = lf ? static_cast<std::size_t>(lf - start) : available;
        // CR is searched for only before the first LF, so whichever comes first ends the line. In
        // "a\rb\n" the line is "a" with a lone CR end.
        const auto* cr = static_cast<const char*>(std::memchr(start, '\r', span));
        const char* stop = cr ? cr : start + span;
        auto take = static_cast<std::size_t>(stop - start);
        appendKept(line.text, std::string_view(start, take));
        if (take > 0) last = start[take - 1];
        any = true;
        pos_ += take;
        offset_ += take;
        // When there is no line end in this chunk, the line continues into the next chunk. At the
        // end of input the loop breaks with lineEnd still empty.
        if (take == available) continue;
        char ending = buffer_[pos_];
        ++pos_;
        ++offset_;
        line.lineEnd = ending == '\n' ? std::string_view("\n") : afterCarriageReturn();
    }
    // This is false only when no chunk was read at all. A final line without a line end still
    // returns true.
    if (!any) return false;
    // The byte-order mark some writers put at the start of a UTF-8 file.
    if (line.begin == 0 && std::string_view(line.text).starts_with("\xEF\xBB\xBF")) {
        line.text.erase(0, 3);
    }
    // `last` comes from the raw bytes rather than the kept text, so the flag is correct even when
    // the line was cut at the keep limit.
    line.endsInEquals = last == '=';
    line.end = offset_;
    return true;
}

LogicalLineReader::LogicalLineReader(ByteSource source) : physical_(std::move(source)) {}

bool LogicalLineReader::peek() {
    if (pending_) return true;
    PhysicalLine line;
    if (!physical_.next(line)) return false;
    pending_ = std::move(line);
    return true;
}

bool LogicalLineReader::next(LogicalLine& line) {
    if (!peek()) return false;
    line.text = std::move(pending_->text);
    line.begin = pending_->begin;
    line.end = pending_->end;
    line.lineEnd = pending_->lineEnd;
    bool softBreaks = isQuotedPrintable(line.text);
    bool endsInEquals = pending_->endsInEquals;
    pending_.reset();
    while (peek()) {
        const std::string& next = pending_->text;
        // Whether soft breaks apply is decided once, from the first line's head. A line that opens
        // or closes a card is never swallowed by a soft break.
        if (softBreaks && endsInEquals && !isCardBoundary(next)) {
            // The '=' is dropped only while the kept text still ends with it, that is, when the
            // text was not cut at the limit.
            if (line.text.size() < kVCardLineKeep && !line.text.empty() && line.text.back() == '=')
                line.text.pop_back();
            appendKept(line.text, next);
        } else if (!next.empty() && (next[0] == ' ' || next[0] == '\t')) {
            appendKept(line.text, std::string_view(next).substr(1));
        } else {
            break;
        }
        // The flag of the line just joined decides whether the next line joins too, so a chain of
        // '=' endings can span many lines.
        endsInEquals = pending_->endsInEquals;
        line.end = pending_->end;
        pending_.reset();
    }
    return true;
}

ByteSource fileByteSource(int fd) {
    return [fd](char* buffer, std::size_t capacity) -> std::ptrdiff_t {
        for (;;) {
            ssize_t n = ::read(fd, buffer, capacity);
            // Reads interrupted by a signal are retried. Any other error returns read's -1.
            if (n < 0 && errno == EINTR) continue;
            return n;
        }
    };
}

ByteSource memoryByteSource(const char* bytes, std::size_t size) {
    return [bytes, size, at = std::size_t{0}](char* buffer,
                                              std::size_t capacity) mutable -> std::ptrdiff_t {
        // Past the end, n is 0, which the reader treats as the end of input.
        std::size_t n = std::min(capacity, size - at);
        if (n > 0) std::memcpy(buffer, bytes + at, n);
        at += n;
        return static_cast<std::ptrdiff_t>(n);
    };
}

}  // namespace talvo
