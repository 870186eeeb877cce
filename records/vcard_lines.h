#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The lines of a vCard file, read as a stream so that a card's photo of many megabytes is
// never held whole: physical lines as they lie in the file (ended by LF, CR LF or a CR alone;
// a UTF-8 byte-order mark before the first is not part of it), and logical lines with folded
// continuations (a line starting with a blank or a tab) and quoted-printable soft line
// breaks joined.
namespace talvo {

// Fills `buffer` with up to `capacity` bytes; returns the count, 0 at the end, -1 on error.
using ByteSource = std::function<std::ptrdiff_t(char* buffer, std::size_t capacity)>;

// Whatever a line holds beyond this many bytes is passed over unread.
inline constexpr std::size_t kVCardLineKeep = 16 * 1024;

struct PhysicalLine {
    std::string text;           // without its line end, at most kVCardLineKeep bytes
    std::uint64_t begin = 0;    // offset of its first byte in the file
    std::uint64_t end = 0;      // offset just past its line end
    std::string_view lineEnd;   // "\r\n", "\n", "\r" alone, or empty at the end of the file
    bool endsInEquals = false;  // its last byte before the line end is '='
};

class PhysicalLineReader {
  public:
    explicit PhysicalLineReader(ByteSource source);
    // The next line; false at the end of the input or on a read error.
    bool next(PhysicalLine& line);
    bool failed() const { return failed_; }

  private:
    bool refill();
    // Takes the LF of a CR LF when it follows; the CR has been consumed.
    std::string_view afterCarriageReturn();

    ByteSource source_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t length_ = 0;
    std::uint64_t offset_ = 0;  // file offset of buffer_[pos_]
    bool ended_ = false;
    bool failed_ = false;
};

struct LogicalLine {
    std::string text;  // unfolded, at most kVCardLineKeep bytes
    std::uint64_t begin = 0;
    std::uint64_t end = 0;     // past the line end of its last physical line
    std::string_view lineEnd;  // how its first physical line ended
};

class LogicalLineReader {
  public:
    explicit LogicalLineReader(ByteSource source);
    bool next(LogicalLine& line);
    bool failed() const { return physical_.failed(); }

  private:
    bool peek();

    PhysicalLineReader physical_;
    std::optional<PhysicalLine> pending_;
};

// Reads an open file descriptor from its current position.
ByteSource fileByteSource(int fd);
// Reads `bytes`, which must outlive the source.
ByteSource memoryByteSource(const char* bytes, std::size_t size);

}  // namespace talvo
