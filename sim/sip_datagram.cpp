/*
 * Parses one SIP message from the front of a decoded datagram: a status or request start line,
 * header lines with folding, then a body whose size Content-Length fixes, with any bytes after it
 * kept apart. Parsing is strict and returns nullopt at the first malformed line. Header lookups
 * are linear, in arrival order and case-insensitive on the name.
 */
#include "sim/sip_datagram.h"

#include <charconv>

namespace talvo::sim {
namespace {

constexpr std::string_view kVersion = "SIP/2.0";
// A header beyond the hundredth makes the whole message fail to parse.
constexpr std::size_t kMaxHeaders = 100;
constexpr std::size_t kMaxMethod = 20;

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool isTokenChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '!' || c == '%' || c == '*' || c == '_' || c == '+' || c == '`' ||
           c == '\'' || c == '~';
}

bool isToken(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!isTokenChar(c)) return false;
    return true;
}

// Rejects C0 controls other than tab, and DEL; bytes from 0x80 up pass, so UTF-8 text is kept.
bool hasControlBytes(std::string_view s) {
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f) return true;
    }
    return false;
}

// "SIP/2.0 200 OK" or "REGISTER sip:host SIP/2.0".
bool readStartLine(std::string_view line, SipDatagram& out) {
    if (hasControlBytes(line)) return false;
    if (line.substr(0, kVersion.size() + 1) == "SIP/2.0 ") {
        std::string_view rest = line.substr(kVersion.size() + 1);
        if (rest.size() < 3) return false;
        int status = 0;
        // Exactly three digits: "SIP/2.0 200 OK" gives status 200 and reason "OK"; "SIP/2.0 2000
        // OK" fails because the fourth character is not a blank; a bare "SIP/2.0 180" is accepted
        // with an empty reason.
        auto [end, ec] = std::from_chars(rest.data(), rest.data() + 3, status);
        if (ec != std::errc() || end != rest.data() + 3 || status < 100 || status > 699)
            return false;
        if (rest.size() > 3 && rest[3] != ' ') return false;
        out.status = status;
        out.reason = std::string(trimmed(rest.substr(3)));
        return true;
    }
    // The method ends at the first blank and the version starts after the last, so a blank inside
    // the URI is caught below; "REGISTER sip:host SIP/2.0" gives method "REGISTER" and URI
    // "sip:host".
    auto firstBlank = line.find(' ');
    auto lastBlank = line.rfind(' ');
    if (firstBlank == std::string_view::npos || firstBlank == lastBlank) return false;
    std::string_view method = line.substr(0, firstBlank);
    std::string_view uri = line.substr(firstBlank + 1, lastBlank - firstBlank - 1);
    if (method.size() > kMaxMethod || line.substr(lastBlank + 1) != kVersion) return false;
    for (char c : method)
        if (c < 'A' || c > 'Z') return false;
    if (uri.empty() || uri.find(' ') != std::string_view::npos) return false;
    out.method = std::string(method);
    out.requestUri = std::string(uri);
    return true;
}

bool readHeaderLine(std::string_view line, SipDatagram& out) {
    if (hasControlBytes(line)) return false;
    // A line starting with a blank or tab continues the previous header, joined with one blank;
    // with no header yet it is read as a header line of its own.
    if ((line.front() == ' ' || line.front() == '\t') && !out.headers.empty()) {
        out.headers.back().value += " " + std::string(trimmed(line));
        return true;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view name = trimmed(line.substr(0, colon));
    if (!isToken(name) || out.headers.size() >= kMaxHeaders) return false;
    out.headers.push_back({std::string(name), std::string(trimmed(line.substr(colon + 1)))});
    return true;
}

// A missing Content-Length, in full or compact form "l", means no body; a value with anything but
// digits makes the message invalid.
std::optional<std::size_t> contentLength(const SipDatagram& message) {
    const std::string* value = message.header("Content-Length");
    if (!value) value = message.header("l");
    if (!value) return 0;
    std::size_t length = 0;
    auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), length);
    if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
    return length;
}

}  // namespace

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

const std::string* SipDatagram::header(std::string_view name) const {
    for (const SipHeader& h : headers)
        if (equalsNoCase(h.name, name)) return &h.value;
    return nullptr;
}

std::vector<const SipHeader*> SipDatagram::headersNamed(std::string_view name) const {
    std::vector<const SipHeader*> found;
    for (const SipHeader& h : headers)
        if (equalsNoCase(h.name, name)) found.push_back(&h);
    return found;
}

std::optional<SipDatagram> parseSipDatagram(std::string_view all) {
    auto headEnd = all.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) return std::nullopt;
    SipDatagram message;
    std::size_t lineStart = 0;
    bool first = true;
    // Lines are read up to and including the one ending at headEnd; a datagram starting with CR LF
    // CR LF has an empty first line and is rejected.
    while (lineStart < headEnd + 2) {
        auto lineEnd = all.find("\r\n", lineStart);
        std::string_view line = all.substr(lineStart, lineEnd - lineStart);
        if (line.empty()) return std::nullopt;
        if (first ? !readStartLine(line, message) : !readHeaderLine(line, message))
            return std::nullopt;
        first = false;
        lineStart = lineEnd + 2;
    }
    const std::size_t bodyStart = headEnd + 4;
    auto length = contentLength(message);
    // The body must fit in the datagram; bytes past it, such as padding, go to trailing, and text
    // stops at the body's end so hashing or forwarding it leaves them out.
    if (!length || *length > all.size() - bodyStart) return std::nullopt;
    message.body = std::string(all.substr(bodyStart, *length));
    message.text = std::string(all.substr(0, bodyStart + *length));
    message.trailing = std::string(all.substr(bodyStart + *length));
    return message;
}

std::optional<SipDatagram> parseSipDatagram(const std::uint8_t* data, std::size_t n) {
    return parseSipDatagram(std::string_view(reinterpret_cast<const char*>(data), n));
}

}  // namespace talvo::sim
