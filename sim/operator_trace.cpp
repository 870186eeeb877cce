/*
 * Formats the operator's trace. Each datagram or stream message becomes a header line, then a body
 * whose lines are indented by two blanks, then an empty line, written in one locked and flushed
 * write so that blocks from several threads do not interleave. The describe functions build such
 * bodies: text split at CR LF with control bytes escaped, attributes decoded one per line
 * according to their type, or raw bytes in hexadecimal. block and note write nothing when no
 * output stream was given.
 */
#include "sim/operator_trace.h"

#include <cstdio>

#include "services/service_framing.h"

namespace talvo::sim {
namespace {

// At most 64 bytes are shown; a longer value ends in " ...".
constexpr std::size_t kMaxHexBytes = 64;

std::string hex(const std::uint8_t* data, std::size_t n) {
    std::string out;
    char byte[4];
    for (std::size_t i = 0; i < n && i < kMaxHexBytes; ++i) {
        // Only the first byte has no leading blank, so the three bytes 0a 1b 2c print as "0a 1b
        // 2c".
        std::snprintf(byte, sizeof byte, i ? " %02x" : "%02x", data[i]);
        out += byte;
    }
    if (n > kMaxHexBytes) out += " ...";
    return out;
}

std::string escaped(std::string_view text) {
    std::string out;
    char code[8];
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        // Only printable ASCII passes unchanged; every other byte, including those above 0x7e,
        // becomes \xNN, so a tab shows as \x09.
        if (u >= 0x20 && u < 0x7f) {
            out += c;
        } else {
            std::snprintf(code, sizeof code, "\\x%02x", u);
            out += code;
        }
    }
    return out;
}

// Attribute types whose value is shown as quoted, escaped text.
bool isTextType(std::uint16_t type) {
    switch (type) {
        case 0x8000:
        case 0x8002:
        case 0x8003:
        case 0x8004:
        case 0x8017:
        case 0x9011:
        case 0x0104:
        case 0x0105:
        // Top-up texts.
        case 0x0301:
        case 0x0302:
        case 0x0305:
        case 0x0306:
        case 0x0308:
        case 0x030A:
        case 0x0310:
        case 0x0317:
        case 0x031B:
        case 0x031E:
        case 0x0324:
        case 0x0325:
            return true;
        default:
            return false;
    }
}

// Attribute types whose value, when exactly two bytes long, is shown as a big-endian decimal
// number.
bool isNumberType(std::uint16_t type) {
    switch (type) {
        case 0x8011:
        case 0x8012:
        case 0x8016:
        case 0x8023:
        case 0x8022:
        case 0x8024:
        case 0x8006:
        case 0x8116:
        case 0x8216:
        // Top-up ids.
        case 0x031F:
        case 0x0322:
        case 0x0323:
            return true;
        default:
            return false;
    }
}

// Reads a two-byte big-endian port followed by a four-byte big-endian address.
std::string endpointText(const std::uint8_t* portThenAddress) {
    return formatEndpoint({readBe32(portThenAddress + 2), readBe16(portThenAddress)});
}

std::string valueText(const Attribute& a) {
    // The order of checks picks the form. These three types, at length 8, skip two leading bytes
    // before the port and address. Two other types, at length 6, hold them directly. A value of
    // the wrong length for its form falls through to the later checks and, unless its type is a
    // text type, ends as hex.
    const bool familyEndpoint = a.type == 0x8001 || a.type == 0x8005 || a.type == 0x8013;
    if (familyEndpoint && a.length == 8) return endpointText(a.value + 2);
    if ((a.type == 0x7001 || a.type == 0x8801) && a.length == 6) return endpointText(a.value);
    if (isNumberType(a.type) && a.length == 2) return std::to_string(readBe16(a.value));
    // Values of these types hold a two-byte number and then text, so the bytes 00 05 41 42 show as
    // 5 "AB".
    const bool topUpEntry = a.type == 0x0304 || a.type == 0x0307 || a.type == 0x0313;
    if (topUpEntry && a.length >= 2)
        return std::to_string(readBe16(a.value)) + " \"" +
               escaped({reinterpret_cast<const char*>(a.value + 2), a.length - 2}) + "\"";
    if (isTextType(a.type))
        return "\"" + escaped({reinterpret_cast<const char*>(a.value), a.length}) + "\"";
    return hex(a.value, a.length);
}

}  // namespace

// The text is built outside the lock. Body lines are split on '\n', so a trailing '\n' adds no
// empty line, and an empty body gives only the header and the blank line.
void OperatorTrace::block(const std::string& header, const std::string& body) {
    if (!out_) return;
    std::string text = header + "\n";
    std::size_t start = 0;
    while (start < body.size()) {
        auto end = body.find('\n', start);
        if (end == std::string::npos) end = body.size();
        text += "  " + body.substr(start, end - start) + "\n";
        start = end + 1;
    }
    text += "\n";
    std::lock_guard<std::mutex> guard(mutex_);
    *out_ << text << std::flush;
}

void OperatorTrace::received(std::string_view service, const Datagram& in, std::string_view form,
                             const std::string& body) {
    block(">> " + std::string(service) + " " + formatEndpoint(in.local) + " from " +
              formatEndpoint(in.from) + " (" + std::to_string(in.size) + " bytes, " +
              std::string(form) + ")",
          body);
}

void OperatorTrace::sent(std::string_view service, const Ipv4Endpoint& local,
                         const Ipv4Endpoint& to, std::size_t size, std::string_view form,
                         const std::string& body) {
    block("<< " + std::string(service) + " " + formatEndpoint(local) + " to " + formatEndpoint(to) +
              " (" + std::to_string(size) + " bytes, " + std::string(form) + ")",
          body);
}

void OperatorTrace::stream(std::string_view service, bool received, const Ipv4Endpoint& local,
                           const Ipv4Endpoint& peer, std::size_t size, std::string_view form,
                           const std::string& body) {
    block(std::string(received ? ">> " : "<< ") + std::string(service) + " " +
              formatEndpoint(local) + (received ? " from " : " to ") + formatEndpoint(peer) + " (" +
              std::to_string(size) + " bytes, " + std::string(form) + ")",
          body);
}

void OperatorTrace::note(std::string_view line) {
    if (!out_) return;
    std::lock_guard<std::mutex> guard(mutex_);
    *out_ << std::string(line) + "\n\n" << std::flush;
}

// Only CR LF separates lines, so a trailing CR LF adds no empty line, and a lone '\n' stays inside
// its line as \x0a.
std::string describeText(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        out += escaped(text.substr(start, end - start)) + "\n";
        start = end + 2;
    }
    return out;
}

std::string describeAttributes(const std::uint8_t* data, std::size_t n, std::size_t offset) {
    std::string out;
    char type[8];
    AttributeReader reader(data, n, offset);
    // used follows the end of the last attribute read, so trailing bytes the reader could not take
    // as an attribute are reported. With n 30 and the last value ending at 26, the line reads +4
    // bytes; with no attribute at all, everything from offset on is counted.
    std::size_t used = offset;
    while (auto a = reader.next()) {
        std::snprintf(type, sizeof type, "0x%04x", a->type);
        out += std::string(type) + " [" + std::to_string(a->length) + "] " + valueText(*a) + "\n";
        used = static_cast<std::size_t>(a->value - data) + a->length;
    }
    if (used < n) out += "+" + std::to_string(n - used) + " bytes not read as attributes\n";
    return out;
}

std::string describeBytes(const std::uint8_t* data, std::size_t n) {
    return hex(data, n) + "\n";
}

}  // namespace talvo::sim
