#include "sip/text_registration.h"

#include "platform/text_search.h"
#include "sip/operator_code.h"

namespace talvo {
namespace {

constexpr std::string_view kClientTag = "PCD";

void appendLine(std::string& out, std::string_view label, std::string_view value) {
    out.append(label).append(value).append("\r\n");
}

}  // namespace

std::string buildTextRegistration(std::string_view userName, std::string_view callerId,
                                  std::string_view password, bool registered) {
    std::string out;
    appendLine(out, "REG2U=", userName);
    if (registered) return out;
    // A caller ID that is part of the user name tells the switch nothing new.
    if (containsNoCase(userName, callerId) == kNotFound) appendLine(out, "C=", callerId);
    appendLine(out, "P=", password);
    appendLine(out, "O=", kOperatorCode);
    appendLine(out, "", kClientTag);
    return out;
}

}  // namespace talvo
