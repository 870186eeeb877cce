#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talvo {

struct Deployment;

// Everything the service directory tells the phone about the operator's network. Its byte
// image (428 bytes, numbers little-endian, texts NUL-terminated) is the content of the
// service cache file, so the fields below mirror that image one to one.
struct ServiceRecord {
    static constexpr std::size_t kImageSize = 428;

    char switchHost[52] = {};  // dotted text, at most 49 characters
    std::uint32_t switchPort = 0;
    std::uint32_t switchIp = 0;  // first octet in the most significant byte
    std::uint32_t incomingCallsEnabled = 0;
    std::uint32_t reserved = 0;
    char ivrNumber[16] = {};
    char branding[50] = {};
    char banner[50] = {};
    std::uint32_t smsPort = 0;
    std::uint32_t smsAddress = 0;
    std::uint32_t balancePort = 0;
    std::uint32_t balanceAddress = 0;
    std::uint32_t framesPerPacket = 4;
    std::uint8_t wirePrefix[50] = {};
    std::uint8_t wireSuffix[50] = {};
    std::uint8_t mediaPrefix[52] = {};
    std::uint32_t prefixLength = 0;
    std::uint32_t suffixLength = 0;
    std::uint32_t mediaPrefixLength = 0;
    std::uint8_t rtpProt = 0;
    std::uint8_t flag8024 = 0;
    std::uint8_t rtpRand = 0;
    std::uint8_t rtpDup = 0;
    std::uint8_t plainG729Label = 0;
    std::uint32_t jitterDepth = 5;
    std::uint8_t wireKey[20] = {};
    std::uint32_t keyLength = 0;
    std::uint8_t wireXorMode = 0;
    std::uint32_t overridePort = 0;
    std::uint32_t overrideAddress = 0;
    std::uint32_t topUpPort = 0;
    std::uint32_t topUpAddress = 0;
    std::uint32_t signallingMode = 0;

    // Capacities of the variable-length fields (a NUL follows each).
    static constexpr std::size_t kMaxSwitchHost = 49;
    static constexpr std::size_t kMaxIvrNumber = 15;
    static constexpr std::size_t kMaxText = 49;  // branding, banner
    static constexpr std::size_t kMaxPrefix = 49;
    static constexpr std::size_t kMaxSuffix = 49;
    static constexpr std::size_t kMaxMediaPrefix = 51;
    static constexpr std::size_t kMaxKey = 20;

    // A fresh record: the values every new record starts from (the built-in key included).
    static ServiceRecord initial(const Deployment& deployment);
    // The record written at the very first start, before any directory answer.
    static ServiceRecord firstRun(const Deployment& deployment);

    std::array<std::uint8_t, kImageSize> toImage() const;
    // Lays `length` bytes of a stored image over this record (a short image changes only the
    // fields it covers; bytes past the image size are ignored). Afterwards every text field
    // ends within its width and every length lies within its field.
    void overlayImage(const std::uint8_t* bytes, std::size_t length);

    bool switchKnown() const { return switchHost[0] != '\0' || switchPort != 0; }
    bool hasPrefix() const { return prefixLength > 0; }

    void setSwitchHost(std::string_view text);
    void setIvrNumber(std::string_view text);
    void setBranding(std::string_view text);
    void setBanner(std::string_view text);
    void setWirePrefix(const std::uint8_t* bytes, std::size_t length);
    void setWireSuffix(const std::uint8_t* bytes, std::size_t length);
    void setMediaPrefix(const std::uint8_t* bytes, std::size_t length);
    // Returns false (key unchanged) when `length` exceeds 20.
    bool setWireKey(const std::uint8_t* bytes, std::size_t length);
};

}  // namespace talvo
