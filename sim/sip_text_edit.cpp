/*
 * Reads CSeq, URI users and tags from parsed messages and splices header lines or a body into
 * message texts the switch builds; the splicing helpers return new strings and leave their input
 * unchanged.
 */
#include "sim/sip_text_edit.h"

#include <charconv>

#include "platform/text_search.h"

namespace talvo::sim {

CSeqValue cseqOf(const SipDatagram& message) {
    CSeqValue cseq;
    const std::string* value = message.header("CSeq");
    if (!value) return cseq;
    // "12 REGISTER" gives number 12 and method "REGISTER"; a value without leading digits gives an
    // empty result, number 0 included.
    auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), cseq.number);
    if (ec != std::errc() || end == value->data()) return {};
    std::string_view rest(end, static_cast<std::size_t>(value->data() + value->size() - end));
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    cseq.method = std::string(rest.substr(0, rest.find(' ')));
    return cseq;
}

std::string uriUser(std::string_view text) {
    std::size_t at = containsNoCase(text, "sip:");
    if (at == kNotFound) return "";
    std::string_view rest = text.substr(at + 4);
    // "sip:1002@host" yields "1002"; for "sip:host:5060" the cut stops at ':' instead of '@', so
    // the result is empty.
    std::string_view user = cutAt(rest, "@:;>");
    // "sip:host" has no user part.
    if (user.size() == rest.size() || rest[user.size()] != '@') return "";
    return std::string(user);
}

std::string headerOr(const SipDatagram& message, std::string_view name) {
    const std::string* value = message.header(name);
    return value ? *value : std::string();
}

void appendHeader(std::string& out, std::string_view name, std::string_view value) {
    out.append(name).append(": ").append(value).append("\r\n");
}

std::string withLinesAfterStartLine(std::string_view text, const std::vector<std::string>& lines) {
    std::size_t lineEnd = text.find("\r\n");
    // Text without a CR LF has no complete start line and comes back unchanged.
    if (lineEnd == std::string_view::npos) return std::string(text);
    std::string out(text.substr(0, lineEnd + 2));
    for (const std::string& line : lines) out.append(line).append("\r\n");
    out.append(text.substr(lineEnd + 2));
    return out;
}

std::string withBody(std::string_view message, std::string_view contentType,
                     std::string_view body) {
    constexpr std::string_view kEmpty = "Content-Length: 0\r\n\r\n";
    std::string out(message);
    // Only a message ending exactly in the empty-body trailer is edited; any other comes back
    // unchanged, so a body is never added twice.
    if (out.size() < kEmpty.size() ||
        out.compare(out.size() - kEmpty.size(), kEmpty.size(), kEmpty) != 0)
        return out;
    out.resize(out.size() - kEmpty.size());
    out.append("Content-Type: ").append(contentType).append("\r\nContent-Length: ");
    // For a 5-byte body the trailer becomes the Content-Type line, "Content-Length: 5", the blank
    // line and the five body bytes.
    out.append(std::to_string(body.size())).append("\r\n\r\n").append(body);
    return out;
}

std::string tagOf(std::string_view value) {
    std::size_t at = containsNoCase(value, ";tag=");
    if (at == kNotFound) return "";
    return std::string(cutAt(value.substr(at + 5), ";>"));
}

}  // namespace talvo::sim
