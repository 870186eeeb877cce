/*
 * Maps the service record to and from its 428-byte cache image, and fills its bounded fields. One
 * field table, visitImage, walks every field at its fixed offset. toImage drives it with storing
 * helpers, and overlayImage drives it with loading helpers after laying the stored bytes over the
 * record's own image. The setters and overlayImage keep each text NUL-terminated within its width
 * and each length within its field's capacity.
 */
#include "engine/service_record.h"

#include <algorithm>
#include <cstring>

#include "engine/account_block.h"
#include "engine/deployment.h"
#include "platform/ipv4.h"

namespace talvo {
namespace {

// Reads or writes every field at its image offset; one table serves both directions.
template <typename Image, typename Record>
void visitImage(Image& image, Record& r, void (*u32)(Image&, std::size_t, decltype(r.switchPort)&),
                void (*raw)(Image&, std::size_t, void*, std::size_t)) {
    // The image fixes these offsets. Bytes 373 to 375 and 405 to 407 belong to no field, so
    // toImage leaves them zero.
    raw(image, 0, r.switchHost, 52);
    u32(image, 52, r.switchPort);
    u32(image, 56, r.switchIp);
    u32(image, 60, r.incomingCallsEnabled);
    u32(image, 64, r.reserved);
    raw(image, 68, r.ivrNumber, 16);
    raw(image, 84, r.branding, 50);
    raw(image, 134, r.banner, 50);
    u32(image, 184, r.smsPort);
    u32(image, 188, r.smsAddress);
    u32(image, 192, r.balancePort);
    u32(image, 196, r.balanceAddress);
    u32(image, 200, r.framesPerPacket);
    raw(image, 204, r.wirePrefix, 50);
    raw(image, 254, r.wireSuffix, 50);
    raw(image, 304, r.mediaPrefix, 52);
    u32(image, 356, r.prefixLength);
    u32(image, 360, r.suffixLength);
    u32(image, 364, r.mediaPrefixLength);
    raw(image, 368, &r.rtpProt, 1);
    raw(image, 369, &r.flag8024, 1);
    raw(image, 370, &r.rtpRand, 1);
    raw(image, 371, &r.rtpDup, 1);
    raw(image, 372, &r.plainG729Label, 1);
    u32(image, 376, r.jitterDepth);
    raw(image, 380, r.wireKey, 20);
    u32(image, 400, r.keyLength);
    raw(image, 404, &r.wireXorMode, 1);
    u32(image, 408, r.overridePort);
    u32(image, 412, r.overrideAddress);
    u32(image, 416, r.topUpPort);
    u32(image, 420, r.topUpAddress);
    u32(image, 424, r.signallingMode);
}

using Image = std::array<std::uint8_t, ServiceRecord::kImageSize>;

// Stores little-endian: 0x12345678 at offset 52 gives the bytes 78 56 34 12 at offsets 52 to 55.
void storeU32(Image& image, std::size_t offset, std::uint32_t& value) {
    for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void storeRaw(Image& image, std::size_t offset, void* field, std::size_t size) {
    std::memcpy(image.data() + offset, field, size);
}
void loadU32(Image& image, std::size_t offset, std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(image[offset + i]) << (8 * i);
}
void loadRaw(Image& image, std::size_t offset, void* field, std::size_t size) {
    std::memcpy(field, image.data() + offset, size);
}

// Writes a NUL at maxChars, or at the last byte when the width is smaller. For switchHost (width
// 52, 49 characters), byte 49 becomes NUL.
void terminate(char* field, std::size_t width, std::size_t maxChars) {
    field[std::min(maxChars, width - 1)] = '\0';
}

void setBytes(std::uint8_t* field, std::size_t capacity, std::uint32_t& lengthField,
              const std::uint8_t* bytes, std::size_t length) {
    // A longer input is cut to the capacity. The NUL after it still fits, because every array is
    // one byte wider than its capacity.
    length = std::min(length, capacity);
    if (length > 0) std::memcpy(field, bytes, length);
    field[length] = 0;
    lengthField = static_cast<std::uint32_t>(length);
}

}  // namespace

ServiceRecord ServiceRecord::initial(const Deployment& deployment) {
    ServiceRecord r;
    r.setWireKey(deployment.builtinKey.data(), deployment.builtinKey.size());
    return r;
}

ServiceRecord ServiceRecord::firstRun(const Deployment& deployment) {
    ServiceRecord r = initial(deployment);
    r.setSwitchHost(formatDottedAddress(deployment.defaultSwitch.address));
    r.switchPort = deployment.defaultSwitch.port;
    r.switchIp = deployment.defaultSwitch.address;
    r.incomingCallsEnabled = 1;
    r.setIvrNumber("111");
    r.setBranding("TALVO PHONE");
    r.setBanner("Dial 01 more min to BD");
    r.balancePort = deployment.defaultBalance.port;
    r.balanceAddress = deployment.defaultBalance.address;
    r.framesPerPacket = 4;
    r.setWirePrefix(deployment.firstRunPrefix.data(), deployment.firstRunPrefix.size());
    r.jitterDepth = 5;
    // Replaces the built-in key. A first-run key longer than 20 bytes is refused, and the built-in
    // key stays.
    r.setWireKey(deployment.firstRunKey.data(), deployment.firstRunKey.size());
    r.signallingMode = 1;
    return r;
}

std::array<std::uint8_t, ServiceRecord::kImageSize> ServiceRecord::toImage() const {
    Image image{};
    // visitImage takes a mutable record in both directions, so working on a copy keeps this method
    // const.
    ServiceRecord copy = *this;
    visitImage<Image, ServiceRecord>(image, copy, storeU32, storeRaw);
    return image;
}

void ServiceRecord::overlayImage(const std::uint8_t* bytes, std::size_t length) {
    // Starting from the record's own image means a short input changes only what it covers. A
    // 60-byte image sets switchHost, switchPort and switchIp, and every later field keeps its
    // value.
    Image image = toImage();
    std::memcpy(image.data(), bytes, std::min(length, kImageSize));
    visitImage<Image, ServiceRecord>(image, *this, loadU32, loadRaw);
    // Stored bytes may lack a NUL or carry oversized lengths. Clamping them here lets later
    // readers rely on the fields: a stored prefixLength of 200 becomes 49.
    terminate(switchHost, sizeof switchHost, kMaxSwitchHost);
    terminate(ivrNumber, sizeof ivrNumber, kMaxIvrNumber);
    terminate(branding, sizeof branding, kMaxText);
    terminate(banner, sizeof banner, kMaxText);
    prefixLength = std::min<std::uint32_t>(prefixLength, kMaxPrefix);
    suffixLength = std::min<std::uint32_t>(suffixLength, kMaxSuffix);
    mediaPrefixLength = std::min<std::uint32_t>(mediaPrefixLength, kMaxMediaPrefix);
    keyLength = std::min<std::uint32_t>(keyLength, kMaxKey);
}

void ServiceRecord::setSwitchHost(std::string_view text) {
    // The width passed is 50, not the array's 52, so at most 49 characters go in, the same limit
    // overlayImage enforces.
    copyTextField(switchHost, kMaxSwitchHost + 1, text);
}
void ServiceRecord::setIvrNumber(std::string_view text) {
    copyTextField(ivrNumber, sizeof ivrNumber, text);
}
void ServiceRecord::setBranding(std::string_view text) {
    copyTextField(branding, sizeof branding, text);
}
void ServiceRecord::setBanner(std::string_view text) {
    copyTextField(banner, sizeof banner, text);
}

void ServiceRecord::setWirePrefix(const std::uint8_t* bytes, std::size_t length) {
    setBytes(wirePrefix, kMaxPrefix, prefixLength, bytes, length);
}
void ServiceRecord::setWireSuffix(const std::uint8_t* bytes, std::size_t length) {
    setBytes(wireSuffix, kMaxSuffix, suffixLength, bytes, length);
}
void ServiceRecord::setMediaPrefix(const std::uint8_t* bytes, std::size_t length) {
    setBytes(mediaPrefix, kMaxMediaPrefix, mediaPrefixLength, bytes, length);
}

bool ServiceRecord::setWireKey(const std::uint8_t* bytes, std::size_t length) {
    // The key has no terminator, so all 20 bytes may be key. The bytes after a shorter key are
    // zeroed, so the image holds no stale key bytes.
    if (length > kMaxKey) return false;
    std::memset(wireKey, 0, sizeof wireKey);
    if (length > 0) std::memcpy(wireKey, bytes, length);
    keyLength = static_cast<std::uint32_t>(length);
    return true;
}

}  // namespace talvo
