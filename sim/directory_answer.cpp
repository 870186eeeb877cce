/*
 * Builds the directory answer from the operator's options. directoryAnswerAttributes turns those
 * options into an ordered list of typed attributes, and buildDirectoryAnswer writes the given
 * header, then each attribute, and scrambles the result when a header was given. Integers and
 * addresses are laid out most significant byte first. Options left unset add no attribute; the
 * incoming-calls and IVR-number attributes are always added.
 */
#include "sim/directory_answer.h"

#include <string>

#include "engine/directory_request.h"
#include "services/service_framing.h"

namespace talvo::sim {
namespace {

// Attribute types of the directory protocol.
enum : std::uint16_t {
    kSwitch = 0x8001,
    kSwitchText = 0x8017,
    kOverride = 0x8801,
    kIvr = 0x8002,
    kBranding = 0x8003,
    kBanner = 0x8004,
    kSms = 0x8005,
    kBalance = 0x8013,
    kTopUp = 0x7001,
    kSignallingMode = 0x8011,
    kIncomingCalls = 0x8012,
    kFramesPerPacket = 0x8016,
    kServerList = 0x8018,
    kWirePrefix = 0x8019,
    kWireSuffix = 0x8020,
    kMediaPrefix = 0x8021,
    kRtpProt = 0x8022,
    kJitterDepth = 0x8023,
    kPlainG729 = 0x8006,
    kRtpRand = 0x8116,
    kRtpDup = 0x8216,
    kWireKey = 0x8025,
    kWireXor = 0x8026,
};

constexpr std::uint8_t kFamilyIpv4 = 0x01;
constexpr std::uint8_t kServerListFiller = 0x01;

// Two bytes, high first: 5060 (0x13C4) becomes 0x13, 0xC4.
Bytes number16(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xff)};
}

void appendAddress(Bytes& out, std::uint32_t address) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>((address >> shift) & 0xff));
}

// Port then address (six bytes).
Bytes portAddress(const Ipv4Endpoint& e) {
    Bytes value = number16(e.port);
    appendAddress(value, e.address);
    return value;
}

// Family, port, address (eight bytes).
Bytes familyPortAddress(const Ipv4Endpoint& e) {
    // The family takes two bytes, the first always zero.
    Bytes value = {0x00, kFamilyIpv4};
    Bytes rest = portAddress(e);
    value.insert(value.end(), rest.begin(), rest.end());
    return value;
}

Bytes textValue(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

class AttributeList {
  public:
    // Attributes keep the order they are added in, which is the order buildDirectoryAnswer writes
    // them.
    void add(std::uint16_t type, Bytes value) { list_.push_back({type, std::move(value)}); }
    // A set flag is sent as the value 1; a clear flag adds nothing rather than a zero.
    void flag(std::uint16_t type, bool on) {
        if (on) add(type, number16(1));
    }
    // Moves the list out; directoryAnswerAttributes calls it once, last.
    std::vector<DirectoryAttribute> take() { return std::move(list_); }

  private:
    std::vector<DirectoryAttribute> list_;
};

void addSwitch(AttributeList& list, const OperatorConfig& config) {
    const OperatorOptions& o = config.options;
    // A configured announced switch replaces the real switch endpoint in either form.
    const Ipv4Endpoint announced = o.announcedSwitch.value_or(config.switchEndpoint);
    if (o.switchAsText)
        list.add(kSwitchText, textValue(formatDottedAddress(announced.address)));
    else
        list.add(kSwitch, familyPortAddress(announced));
    if (o.switchOverride) list.add(kOverride, portAddress(*o.switchOverride));
}

void addWire(AttributeList& list, const OperatorOptions& o) {
    // With the wire mode off, no wire attribute is sent at all.
    if (o.wireMode == WireMode::Off) return;
    list.add(kWirePrefix, o.wirePrefix);
    // Xor mode sends only the prefix and this flag; suffix and key go with the other mode.
    if (o.wireMode == WireMode::Xor) {
        list.add(kWireXor, number16(1));
        return;
    }
    if (!o.wireSuffix.empty()) list.add(kWireSuffix, o.wireSuffix);
    list.add(kWireKey, o.wireKey);
}

void addServers(AttributeList& list, const OperatorConfig& config) {
    const OperatorOptions& o = config.options;
    if (o.smsServer) list.add(kSms, familyPortAddress(*o.smsServer));
    // The option is only a switch; the endpoint announced is the config's balance endpoint.
    if (o.announceBalance) list.add(kBalance, familyPortAddress(config.balanceEndpoint));
    if (o.topUpServer) list.add(kTopUp, portAddress(*o.topUpServer));
}

void addMedia(AttributeList& list, const OperatorOptions& o) {
    if (o.framesPerPacket) list.add(kFramesPerPacket, number16(*o.framesPerPacket));
    if (!o.mediaPrefix.empty()) list.add(kMediaPrefix, o.mediaPrefix);
    list.flag(kRtpProt, o.rtpProt);
    if (o.jitterDepth) list.add(kJitterDepth, number16(*o.jitterDepth));
    list.flag(kPlainG729, o.plainG729);
    list.flag(kRtpRand, o.rtpRand);
    list.flag(kRtpDup, o.rtpDup);
}

}  // namespace

std::vector<DirectoryAttribute> directoryAnswerAttributes(const OperatorConfig& config) {
    const OperatorOptions& o = config.options;
    AttributeList list;
    addSwitch(list, config);
    addWire(list, o);
    if (o.signallingMode) list.add(kSignallingMode, number16(*o.signallingMode));
    // Sent unconditionally, like the IVR number after it.
    list.add(kIncomingCalls, number16(o.incomingCalls));
    list.add(kIvr, textValue(o.ivrNumber));
    if (o.branding) list.add(kBranding, textValue(*o.branding));
    if (o.banner) list.add(kBanner, textValue(*o.banner));
    addServers(list, config);
    addMedia(list, o);
    if (!o.serverList.empty()) list.add(kServerList, encodeServerList(o.serverList));
    return list.take();
}

Bytes buildDirectoryAnswer(const std::vector<DirectoryAttribute>& attributes,
                           const std::uint8_t* header, std::size_t headerLength) {
    Bytes answer(header, header + headerLength);
    for (const DirectoryAttribute& a : attributes)
        appendAttribute(answer, a.type, a.value.data(), a.value.size());
    // With no header the answer comes back unscrambled; otherwise scramble gets the whole buffer
    // and the header's length.
    if (headerLength > 0) scramble(answer.data(), answer.size(), headerLength);
    return answer;
}

Bytes encodeServerList(const std::vector<Ipv4Endpoint>& servers) {
    // The first byte counts the servers.
    Bytes value{static_cast<std::uint8_t>(servers.size())};
    for (const Ipv4Endpoint& server : servers) {
        const std::uint32_t a = server.address;
        // Reverses the byte order: 0x0A000001 becomes 0x0100000A, written as the decimal text
        // 16777226.
        const std::uint32_t littleEndian =
            ((a & 0xffu) << 24) | ((a & 0xff00u) << 8) | ((a >> 8) & 0xff00u) | (a >> 24);
        const std::string digits = std::to_string(littleEndian);
        // The entry length covers the digits plus the two port bytes: eight digits give 10.
        value.push_back(static_cast<std::uint8_t>(digits.size() + 2));
        value.insert(value.end(), digits.begin(), digits.end());
        Bytes port = number16(server.port);
        value.insert(value.end(), port.begin(), port.end());
    }
    // One filler byte closes the list.
    value.push_back(kServerListFiller);
    return value;
}

}  // namespace talvo::sim
