/*
 * Small readers over a received message that several builders share: the CSeq line, the number in
 * it, and the Via branch cut at the first semicolon.
 */
#include "sip/message_fields.h"

#include "platform/text_search.h"

namespace talvo {

std::string copyCSeqLine(std::string_view message) {
    std::string line;
    copyHeaderLine(message, "CSeq:", line, kCSeqLineLimit);
    return line;
}

unsigned long cseqNumberOf(std::string_view message) {
    return firstNumberIn(copyCSeqLine(message));
}

std::string branchOf(std::string_view message, std::size_t limit) {
    std::string branch;
    copyHeaderValue(message, "branch=", branch, limit);
    return std::string(cutAt(branch, ";"));
}

}  // namespace talvo
