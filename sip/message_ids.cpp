/*
 * Pulls the Call-ID, the CSeq number and method, and the From and To tags out of a received
 * message's header section. headerValue walks the message line by line, stops at the blank line,
 * and matches header names in any letter case with surrounding blanks trimmed; tagOf then scans
 * the parameters after the URI. Values over 255 characters are dropped or cut.
 */
#include "sip/message_ids.h"

#include <algorithm>
#include <cctype>

namespace talvo {
namespace {

constexpr std::size_t kMaxValue = 255;

// Lengths must match first; each byte is lower-cased through unsigned char before comparing.
bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The value of the first header line named `name` (the header part of the message only);
// empty when there is none.
std::string_view headerValue(std::string_view message, std::string_view name) {
    std::size_t at = 0;
    while (at < message.size()) {
        std::size_t end = message.find('\n', at);
        if (end == std::string_view::npos) end = message.size();
        std::string_view line = message.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // An empty first line does not end the search, so only a blank line after some header
        // does.
        if (line.empty() && at > 0) break;  // the blank line ends the headers
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && sameLetters(trim(line.substr(0, colon)), name))
            return trim(line.substr(colon + 1));
        at = end + 1;
    }
    return {};
}

// The value of the ";tag=" parameter after the URI of a From or To value.
std::string tagOf(std::string_view value) {
    std::size_t close = value.find('>');
    // Parameters are looked for after the closing '>', so a ';' inside the URI is skipped; without
    // a '>' the whole value is scanned. Example: <sip:100@host;user=phone>;tag=ab12 gives ab12.
    std::string_view params = close == std::string_view::npos ? value : value.substr(close + 1);
    std::size_t at = 0;
    while ((at = params.find(';', at)) != std::string_view::npos) {
        std::string_view rest = trim(params.substr(at + 1));
        if (rest.size() >= 4 && sameLetters(rest.substr(0, 4), "tag=")) {
            rest.remove_prefix(4);
            std::size_t stop = rest.find_first_of("; \t,");
            // The tag ends at ';', a blank or ','; when none follows, npos is capped to 255 by
            // std::min.
            return std::string(rest.substr(0, std::min(stop, kMaxValue)));
        }
        ++at;
    }
    return {};
}

}  // namespace

MessageIds readMessageIds(std::string_view message) {
    MessageIds ids;
    std::string_view callId = headerValue(message, "Call-ID");
    // A Call-ID longer than 255 characters is left empty rather than cut.
    if (callId.size() <= kMaxValue) ids.callId = std::string(callId);

    std::string_view cseq = headerValue(message, "CSeq");
    std::size_t digits = 0;
    // Example: CSeq: 102 invite reads 102 and the method INVITE; a line without a leading digit,
    // or with ten or more digits, gives 0 and no method.
    while (digits < cseq.size() && digits < 10 && cseq[digits] >= '0' && cseq[digits] <= '9') {
        ids.cseq = ids.cseq * 10 + static_cast<unsigned long>(cseq[digits] - '0');
        ++digits;
    }
    if (digits == 0 || digits == 10) {
        ids.cseq = 0;
    } else {
        std::string_view method = trim(cseq.substr(digits));
        // A method longer than 20 characters is dropped.
        if (method.size() <= 20)
            for (char c : method) ids.method.push_back(static_cast<char>(std::toupper(c)));
    }
    ids.fromTag = tagOf(headerValue(message, "From"));
    ids.toTag = tagOf(headerValue(message, "To"));
    return ids;
}

}  // namespace talvo
