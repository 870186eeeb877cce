/*
 * Encodes and decodes the big-endian framing shared by the services. The helpers read and append
 * 16- and 32-bit numbers, and appendAttribute writes a type, a length and the value.
 * ServiceFrameWriter starts a message with its type and a zero length, takes attributes in order,
 * and finish() patches the real length into a copy. On receipt, readFrameHeader gives the type and
 * announced length from the first four bytes, and AttributeReader walks the attributes from a
 * given offset, checking each against the size.
 */
#include "services/service_framing.h"

#include <algorithm>

namespace talvo {

std::uint16_t readBe16(const std::uint8_t* bytes) {
    // Each byte is promoted to int before the shift, so the high byte keeps its bits; {0x01, 0x02}
    // gives 0x0102, which is 258.
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

std::uint32_t readBe32(const std::uint8_t* bytes) {
    // Each byte is widened to 32 bits before shifting, so a high byte of 0x80 or more cannot
    // overflow a signed int; {0x80, 0, 0, 1} gives 0x80000001.
    return (static_cast<std::uint32_t>(bytes[0]) << 24) |
           (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]);
}

void appendBe16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

void appendAttribute(Bytes& out, std::uint16_t type, const std::uint8_t* value,
                     std::size_t length) {
    // A value of 70000 bytes is written with length 65535, and only its first 65535 bytes follow,
    // so the length field and the bytes agree.
    length = std::min(length, kMaxAttributeValue);
    appendBe16(out, type);
    appendBe16(out, static_cast<std::uint16_t>(length));
    // An empty value writes only the four header bytes.
    if (length > 0) out.insert(out.end(), value, value + length);
}

void appendAttribute(Bytes& out, std::uint16_t type, std::string_view text) {
    appendAttribute(out, type, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

ServiceFrameWriter::ServiceFrameWriter(std::uint16_t messageType) {
    appendBe16(bytes_, messageType);
    // The zero length is a placeholder that finish() overwrites; it puts the first attribute at
    // byte 4.
    appendBe16(bytes_, 0);
}

ServiceFrameWriter& ServiceFrameWriter::add(std::uint16_t type, const std::uint8_t* value,
                                            std::size_t length) {
    appendAttribute(bytes_, type, value, length);
    return *this;
}

ServiceFrameWriter& ServiceFrameWriter::add(std::uint16_t type, std::string_view text) {
    appendAttribute(bytes_, type, text);
    return *this;
}

Bytes ServiceFrameWriter::finish() const {
    // The writer is left untouched, so more attributes can be added and finish() called again.
    Bytes out = bytes_;
    // The constructor wrote four bytes, so the subtraction cannot wrap. One attribute holding
    // "47213" makes a body of 4 + 5 = 9 bytes, and bytes 2 and 3 become 0x00 and 0x09.
    auto body = std::min(out.size() - kFrameHeaderSize, kMaxAttributeValue);
    out[2] = static_cast<std::uint8_t>(body >> 8);
    out[3] = static_cast<std::uint8_t>(body & 0xFF);
    return out;
}

std::optional<ServiceFrameHeader> readFrameHeader(const std::uint8_t* data, std::size_t size) {
    if (size < kFrameHeaderSize) return std::nullopt;
    // The length is only what the sender announced; the caller must compare it with the bytes
    // actually present.
    return ServiceFrameHeader{readBe16(data), readBe16(data + 2)};
}

AttributeReader::AttributeReader(const std::uint8_t* data, std::size_t size, std::size_t offset,
                                 std::size_t minRemaining)
    : data_(data),
      size_(size),
      offset_(offset),
      minRemaining_(std::max(minRemaining, kAttributeHeaderSize)) {}

std::optional<Attribute> AttributeReader::next() {
    // Testing offset_ >= size_ first keeps size_ - offset_ from wrapping below zero.
    if (overran_ || offset_ >= size_ || size_ - offset_ < minRemaining_) return std::nullopt;
    Attribute attribute;
    attribute.type = readBe16(data_ + offset_);
    attribute.length = readBe16(data_ + offset_ + 2);
    std::size_t valueAt = offset_ + kAttributeHeaderSize;
    // For example, with a size of 10, an offset of 2 and a length of 5, valueAt is 6, leaving 4
    // bytes; 5 > 4 marks an overrun.
    if (attribute.length > size_ - valueAt) {
        overran_ = true;
        return std::nullopt;
    }
    attribute.value = data_ + valueAt;
    // The value points into the caller's buffer and stays valid only as long as that buffer.
    offset_ = valueAt + attribute.length;
    return attribute;
}

}  // namespace talvo
