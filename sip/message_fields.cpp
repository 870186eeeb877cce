#include "sip/message_fields.h"

#include "sip/text_ops.h"

namespace talvo {

std::string copyCSeqLine(std::string_view message) {
    std::string line;
    copyHeaderLine(message, "CSeq:", line, kCSeqLineLimit);
    return line;
}

unsigned long cseqNumberOf(std::string_view message) {
    return firstNumberIn(copyCSeqLine(message));
}

}  // namespace talvo
