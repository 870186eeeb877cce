/*
 * Reads the operator's trace output back as blocks and filters them. traceBlocks groups indented
 * lines under the datagram header before them. switchDatagrams then picks switch blocks by
 * direction, start line and Call-ID, using TraceBlock's header parsing.
 */
#include "tests/support/trace_blocks.h"

#include <cctype>

namespace talvo::test {

std::string TraceBlock::service() const {
    if (isNote()) return "";
    // The name starts after the three-character direction marker and ends at the next space; with
    // no further space, npos makes substr take the rest.
    const std::size_t start = 3;
    return header.substr(start, header.find(' ', start) - start);
}

std::string TraceBlock::headerValue(std::string_view name) const {
    for (const std::string& line : lines) {
        // A line matches only when the character right after the name is a colon, and the name
        // compares case-insensitively; blanks at the start of the value are skipped.
        if (line.size() <= name.size() || line[name.size()] != ':') continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(line[i])) ==
                   std::tolower(static_cast<unsigned char>(name[i]));
        if (!same) continue;
        std::size_t value = name.size() + 1;
        while (value < line.size() && line[value] == ' ') ++value;
        return line.substr(value);
    }
    return "";
}

bool TraceBlock::hasHeader(std::string_view name) const {
    // A header present with an empty value counts as absent.
    return !headerValue(name).empty();
}

std::vector<TraceBlock> traceBlocks(const std::vector<std::string>& output) {
    std::vector<TraceBlock> blocks;
    bool inBlock = false;
    for (const std::string& line : output) {
        // A blank line ends the current block, so an indented line after it becomes a block of its
        // own.
        if (line.empty()) {
            inBlock = false;
        } else if (inBlock && line.starts_with("  ")) {
            blocks.back().lines.push_back(line.substr(2));
        } else if (line != "ready") {
            blocks.push_back({line, {}});
            inBlock = blocks.back().received() || blocks.back().sent();
        }
    }
    return blocks;
}

std::vector<TraceBlock> switchDatagrams(const std::vector<TraceBlock>& blocks, bool received,
                                        std::string_view start, std::string_view callId) {
    std::vector<TraceBlock> found;
    for (const TraceBlock& b : blocks) {
        if (b.service() != "switch" || b.received() != received || b.isNote()) continue;
        if (!b.startLine().starts_with(start)) continue;
        // An empty callId matches any Call-ID.
        if (!callId.empty() && b.headerValue("Call-ID") != callId) continue;
        found.push_back(b);
    }
    return found;
}

}  // namespace talvo::test
