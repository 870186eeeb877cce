#include "sim/text_registration.h"

#include <string_view>
#include <vector>

namespace talvo::sim {
namespace {

constexpr std::string_view kUserLine = "REG2U=";
// Longer than any field the phone can send (49 characters plus the line's name).
constexpr std::size_t kMaxLine = 64;

// The CR LF terminated lines at the start of `text`, up to a NUL or an overlong line.
std::vector<std::string_view> completeLines(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        auto end = text.find("\r\n", start);
        if (end == std::string_view::npos || end - start > kMaxLine) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// False when `line` is none of the account lines, or one already read.
bool takeAccountLine(std::string_view line, TextRegistration& out) {
    auto take = [&](std::string_view name, std::optional<std::string>& field) {
        if (line.substr(0, name.size()) != name || field) return false;
        field = std::string(line.substr(name.size()));
        return true;
    };
    if (line == "PCD") {
        if (out.clientTag) return false;
        out.clientTag = true;
        return true;
    }
    return take("C=", out.callerId) || take("P=", out.pin) || take("O=", out.operatorCode);
}

}  // namespace

bool startsAsTextRegistration(const std::uint8_t* data, std::size_t n) {
    return n >= kUserLine.size() &&
           std::string_view(reinterpret_cast<const char*>(data), kUserLine.size()) == kUserLine;
}

std::optional<TextRegistration> parseTextRegistration(const std::uint8_t* data, std::size_t n) {
    auto lines = completeLines(std::string_view(reinterpret_cast<const char*>(data), n));
    if (lines.empty() || lines[0].substr(0, kUserLine.size()) != kUserLine) return std::nullopt;
    TextRegistration registration;
    registration.user = std::string(lines[0].substr(kUserLine.size()));
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (!takeAccountLine(lines[i], registration)) break;
    return registration;
}

}  // namespace talvo::sim
