#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "records/record_files.h"

// The framing shared by the operator's UDP and TCP services and by the service directory: a
// 16-bit message type and a 16-bit length of the rest, then attributes of 16-bit type, 16-bit
// value length and value. Every number is most significant byte first; texts carry no
// terminator and no padding follows a value.
namespace talvo {

inline constexpr std::size_t kAttributeHeaderSize = 4;
inline constexpr std::size_t kFrameHeaderSize = 4;
inline constexpr std::size_t kMaxAttributeValue = 0xFFFF;

std::uint16_t readBe16(const std::uint8_t* bytes);
std::uint32_t readBe32(const std::uint8_t* bytes);
void appendBe16(Bytes& out, std::uint16_t value);

// Appends one attribute. A value longer than the 16-bit length can say is cut to 65535 bytes.
void appendAttribute(Bytes& out, std::uint16_t type, const std::uint8_t* value, std::size_t length);
void appendAttribute(Bytes& out, std::uint16_t type, std::string_view text);

// Builds one framed message; the length field is filled in by finish().
class ServiceFrameWriter {
  public:
    explicit ServiceFrameWriter(std::uint16_t messageType);

    ServiceFrameWriter& add(std::uint16_t type, const std::uint8_t* value, std::size_t length);
    ServiceFrameWriter& add(std::uint16_t type, std::string_view text);
    // The message; a body longer than 65535 bytes is announced as 65535.
    Bytes finish() const;

  private:
    Bytes bytes_;
};

struct ServiceFrameHeader {
    std::uint16_t type = 0;
    std::uint16_t length = 0;  // as announced; may disagree with what arrived
};

// nullopt when fewer than four bytes arrived.
std::optional<ServiceFrameHeader> readFrameHeader(const std::uint8_t* data, std::size_t size);

struct Attribute {
    std::uint16_t type = 0;
    const std::uint8_t* value = nullptr;
    std::size_t length = 0;
};

// Walks the attributes of a received message without ever reading past `size`. Reading goes
// on while at least `minRemaining` bytes are left at the current offset (never fewer than an
// attribute header). An attribute whose value would run past the end is not returned and
// ends the walk, with overran() telling the caller so.
class AttributeReader {
  public:
    AttributeReader(const std::uint8_t* data, std::size_t size, std::size_t offset,
                    std::size_t minRemaining = kAttributeHeaderSize);

    std::optional<Attribute> next();
    bool overran() const { return overran_; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_;
    std::size_t minRemaining_;
    bool overran_ = false;
};

}  // namespace talvo
