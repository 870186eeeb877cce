#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Values read from received messages that several steps share.
namespace talvo {

inline constexpr std::size_t kCSeqLineLimit = 100;

// The message's "CSeq:" line (empty when absent or 100 characters or longer).
std::string copyCSeqLine(std::string_view message);
// The first run of digits in that line; 0 when there is none.
unsigned long cseqNumberOf(std::string_view message);
// The value of the first "branch=" up to a ";" (empty when the value would take `limit`
// characters or more).
std::string branchOf(std::string_view message, std::size_t limit);

}  // namespace talvo
