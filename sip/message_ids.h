#pragma once

#include <string>
#include <string_view>

// What ties a received message to a transaction or dialog of this phone: its Call-ID, the
// number and method of its CSeq, and the tags of its From and To headers. Headers are found
// at the start of a line, by name in any letter case; a header that is missing or malformed
// leaves its field empty (or 0).
namespace talvo {

struct MessageIds {
    std::string callId;
    unsigned long cseq = 0;
    std::string method;  // the CSeq method, upper case
    std::string fromTag;
    std::string toTag;
};

MessageIds readMessageIds(std::string_view message);

}  // namespace talvo
