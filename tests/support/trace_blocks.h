#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The operator's --trace output read back: one block per datagram, with its header line
// (">> switch 127.0.0.1:20520 from 127.0.0.1:1041 (412 bytes, plain)" or "<< switch ... to
// ...") and its decoded lines without their two-blank indent. Notes are kept as blocks
// without lines.
namespace talvo::test {

struct TraceBlock {
    std::string header;
    std::vector<std::string> lines;

    bool isNote() const { return !received() && !sent(); }
    bool received() const { return header.starts_with(">> "); }
    bool sent() const { return header.starts_with("<< "); }
    // The service named by the header ("switch", "balance", ...); empty for a note.
    std::string service() const;
    // The first decoded line (a SIP start line), or empty.
    std::string startLine() const { return lines.empty() ? "" : lines.front(); }
    // The value of the first SIP header `name` among the lines ("Call-ID"), or empty.
    std::string headerValue(std::string_view name) const;
    // Whether such a header is there with a value.
    bool hasHeader(std::string_view name) const;
};

// `output` is every line of the operator's output, "ready" and the trace blocks after it.
std::vector<TraceBlock> traceBlocks(const std::vector<std::string>& output);

// The SIP datagrams the switch received (`received`) or sent whose start line begins with
// `start` ("INVITE ", "SIP/2.0 486", ...), and, when `callId` is not empty, whose Call-ID is
// `callId`.
std::vector<TraceBlock> switchDatagrams(const std::vector<TraceBlock>& blocks, bool received,
                                        std::string_view start, std::string_view callId = {});

}  // namespace talvo::test
