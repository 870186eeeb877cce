/*
 * Reads one directory answer into the service record. It unscrambles a copy with the header as
 * key, walks the attributes after the header, and writes each known attribute into the
 * ServiceRecord. What the engine must do beyond the record (banner, server list, server addresses,
 * caching) goes into DirectoryAnswer. Answering bundles the record, the switch destination and the
 * answer so the take helpers share them. The switch attribute is handled in the reading loop,
 * because a zero switch stops the reading. Every other type goes through takeSettings and then
 * takeTexts, and unknown types are skipped.
 */
#include "engine/directory_response.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/directory_request.h"
#include "platform/win_rand.h"
#include "services/service_framing.h"

namespace talvo {
namespace {

// The directory's answers are read while at least this many bytes remain.
constexpr std::size_t kMinAttributeBytes = 5;
// The server list is staged in 520 bytes, one of them kept for a terminating zero.
constexpr std::size_t kMaxServerList = 519;
// Signalling that looks like web traffic, used when the directory gives no prefix of its own.
constexpr std::string_view kHttpPrefix = "GET / HTTP/1.1\r\n";

struct Answering {
    ServiceRecord& record;
    Ipv4Endpoint& destination;
    DirectoryAnswer& answer;
};

std::string_view textOf(const Attribute& a) {
    return {reinterpret_cast<const char*>(a.value), a.length};
}

// Port (2 bytes) then address (4 bytes).
Ipv4Endpoint endpointAt(const std::uint8_t* bytes) {
    return {readBe32(bytes + 2), readBe16(bytes)};
}

void takeFlag(std::uint8_t& field, const Attribute& a) {
    // Only the second byte of a two-byte value is kept; any other length leaves the field as it
    // was.
    if (a.length == 2) field = a.value[1];
}

void takeNumber(std::uint32_t& field, const Attribute& a) {
    if (a.length == 2) field = readBe16(a.value);
}

// Returns false for the zero switch, which ends the answer.
bool takeSwitch(Answering& to, const Attribute& a) {
    // The value's first two bytes are skipped. Once switchHost is set, for example by an earlier
    // 0x8017 in the same answer, later switch attributes are ignored.
    if (a.length != 8 || to.record.switchHost[0] != '\0') return true;
    const Ipv4Endpoint named = endpointAt(a.value + 2);
    if (named.address == 0 && named.port == 0) return false;
    to.record.switchPort = named.port;
    to.record.switchIp = named.address;
    to.record.setSwitchHost(formatDottedAddress(named.address));
    to.destination = named;
    // The destination, but not the stored switchPort, takes the drawn exclusive-or port.
    if (to.record.wireXorMode) to.destination.port = xorModePort(to.record);
    return true;
}

// The override may carry more than its six bytes; fewer would not name an endpoint.
void takeOverride(Answering& to, const Attribute& a) {
    if (a.length < 6) return;
    const Ipv4Endpoint given = endpointAt(a.value);
    to.record.overridePort = given.port;
    to.record.overrideAddress = given.address;
    to.destination = given;
}

// A value of another length than the server attribute's leaves the server as it was, even
// when an earlier attribute of the same answer named it.
void takeServer(std::optional<Ipv4Endpoint>& named, std::uint32_t& port, std::uint32_t& address,
                const Attribute& a, std::size_t size, std::size_t at) {
    if (a.length != size) return;
    const Ipv4Endpoint given = endpointAt(a.value + at);
    port = given.port;
    address = given.address;
    named = given;
}

void takeSignallingMode(ServiceRecord& record, const Attribute& a) {
    if (a.length < 2) return;
    record.signallingMode = readBe16(a.value);
    // The web-like prefix goes in only when no prefix is set; a later 0x8019 in the same answer
    // still replaces it.
    if (!record.hasPrefix())
        record.setWirePrefix(reinterpret_cast<const std::uint8_t*>(kHttpPrefix.data()),
                             kHttpPrefix.size());
}

void takeFramesPerPacket(ServiceRecord& record, const Attribute& a) {
    if (a.length != 2) return;
    // For example, 1 becomes 2 and 30 becomes 20.
    record.framesPerPacket = std::clamp<std::uint32_t>(readBe16(a.value), 2, 20);
}

void takeTexts(Answering& to, const Attribute& a) {
    ServiceRecord& r = to.record;
    switch (a.type) {
        case 0x8017:
            r.setSwitchHost(textOf(a));
            break;
        case 0x8002:
            r.setIvrNumber(textOf(a));
            break;
        case 0x8003:
            r.setBranding(textOf(a));
            break;
        case 0x8004:
            r.setBanner(textOf(a));
            // Copied from the record after it was set, so it reports what the record kept.
            to.answer.banner = std::string(r.banner);
            break;
        case 0x8018:
            // Capped at 519 bytes; longer values are cut and stored anyway.
            to.answer.serverList = Bytes(a.value, a.value + std::min(a.length, kMaxServerList));
            break;
        case 0x8019:
            r.setWirePrefix(a.value, a.length);
            break;
        case 0x8020:
            r.setWireSuffix(a.value, a.length);
            break;
        case 0x8021:
            r.setMediaPrefix(a.value, a.length);
            break;
        case 0x8025:
            r.setWireKey(a.value, a.length);
            break;
        default:
            break;
    }
}

void takeSettings(Answering& to, const Attribute& a) {
    ServiceRecord& r = to.record;
    DirectoryAnswer& out = to.answer;
    switch (a.type) {
        case 0x8801:
            takeOverride(to, a);
            break;
        case 0x8005:
            takeServer(out.smsServer, r.smsPort, r.smsAddress, a, 8, 2);
            break;
        case 0x8013:
            takeServer(out.balanceServer, r.balancePort, r.balanceAddress, a, 8, 2);
            break;
        case 0x7001:
            takeServer(out.topUpServer, r.topUpPort, r.topUpAddress, a, 6, 0);
            break;
        case 0x8011:
            takeSignallingMode(r, a);
            break;
        case 0x8012:
            takeNumber(r.incomingCallsEnabled, a);
            break;
        case 0x8016:
            takeFramesPerPacket(r, a);
            break;
        case 0x8023:
            takeNumber(r.jitterDepth, a);
            break;
        case 0x8022:
            takeFlag(r.rtpProt, a);
            break;
        case 0x8024:
            takeFlag(r.flag8024, a);
            break;
        case 0x8006:
            takeFlag(r.plainG729Label, a);
            break;
        case 0x8116:
            takeFlag(r.rtpRand, a);
            break;
        case 0x8216:
            takeFlag(r.rtpDup, a);
            break;
        case 0x8026:
            // The attribute's presence alone turns the transform on; no attribute here turns it
            // off.
            r.wireXorMode = 1;
            break;
        default:
            takeTexts(to, a);
            break;
    }
}

}  // namespace

std::uint16_t xorModePort(const ServiceRecord& record) {
    // The port is switchPort + 2 to switchPort + 21, so 5060 gives 5062 to 5081, kept to 16 bits.
    return static_cast<std::uint16_t>(record.switchPort + 2 + static_cast<unsigned>(rand15() % 20));
}

DirectoryAnswer parseDirectoryResponse(const std::uint8_t* data, std::size_t n, int directoryMode,
                                       ServiceRecord& record, Ipv4Endpoint& switchDestination) {
    DirectoryAnswer answer;
    // A known switch is read again only while the signalling mode is 2.
    if (record.switchHost[0] != '\0' && record.signallingMode != 2) {
        answer.ignored = true;
        return answer;
    }
    const std::size_t key = directoryMode == 2 ? kMode2HeaderSize : kMode1HeaderSize;
    // Works on a copy so the caller's bytes stay scrambled; scramble is its own inverse.
    std::vector<std::uint8_t> plain(data, data + n);
    scramble(plain.data(), n, key);

    Answering to{record, switchDestination, answer};
    // Reading starts after the header and stops once fewer than 5 bytes remain.
    AttributeReader reader(plain.data(), n, key, kMinAttributeBytes);
    while (auto attribute = reader.next()) {
        if (attribute->type == 0x8001) {
            if (!takeSwitch(to, *attribute)) {
                answer.stopped = true;
                return answer;
            }
        } else {
            takeSettings(to, *attribute);
        }
    }
    // Drawn after all attributes, so the port also replaces the one set by an override or by the
    // switch attribute.
    if (record.wireXorMode) switchDestination.port = xorModePort(record);
    // Caching needs a switch host, whether it came from this answer or was already there.
    answer.writeCache = record.switchHost[0] != '\0';
    return answer;
}

}  // namespace talvo
