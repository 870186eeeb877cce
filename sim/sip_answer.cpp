/*
 * Builds the switch's empty-bodied SIP responses by echoing a request's dialog headers, and
 * derives a To tag from the Call-ID so every answer in one dialog carries the same tag.
 */
#include "sim/sip_answer.h"

#include "platform/md5.h"
#include "platform/text_search.h"
#include "sim/sip_text_edit.h"

namespace talvo::sim {
namespace {

constexpr std::size_t kTagLength = 10;

}  // namespace

std::string toTagFor(const SipDatagram& request) {
    const std::string* callId = request.header("Call-ID");
    // Ten hex digits of the MD5 of the Call-ID, or of the whole message text when it has none; the
    // same Call-ID always gives the same tag.
    return md5Hex(callId ? *callId : request.text).substr(0, kTagLength);
}

std::string buildSipAnswer(const SipDatagram& request, int status, std::string_view reason,
                           const std::vector<std::string>& leading, std::string_view toTag) {
    std::string out = "SIP/2.0 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    for (const std::string& line : leading) out.append(line).append("\r\n");
    for (const SipHeader* via : request.headersNamed("Via")) appendHeader(out, "Via", via->value);
    if (const std::string* from = request.header("From")) appendHeader(out, "From", *from);
    if (const std::string* to = request.header("To")) {
        std::string value = *to;
        // A To that already has a tag keeps it, so a tag is never added a second time.
        if (!toTag.empty() && containsNoCase(value, ";tag=") == kNotFound)
            value += ";tag=" + std::string(toTag);
        appendHeader(out, "To", value);
    }
    if (const std::string* callId = request.header("Call-ID"))
        appendHeader(out, "Call-ID", *callId);
    if (const std::string* cseq = request.header("CSeq")) appendHeader(out, "CSeq", *cseq);
    out += "Content-Length: 0\r\n\r\n";
    return out;
}

}  // namespace talvo::sim
