#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ipv4.h"
#include "records/record_files.h"
#include "sim/operator_config.h"

// What the service directory tells a phone, and the disguise of its answers: the request's
// header (20 bytes in mode 1, 4 in mode 2) in the clear, then the attributes exclusive-ored
// with that header. Answers never wear the wire transform: the phone reads them raw.
namespace talvo::sim {

struct DirectoryAttribute {
    std::uint16_t type = 0;
    Bytes value;
};

// The attributes of every answer, in the order the phone applies them: the switch first, the
// wire prefix before the signalling mode (which would otherwise install a prefix of its own),
// the server list last.
std::vector<DirectoryAttribute> directoryAnswerAttributes(const OperatorConfig& config);

// `header` in the clear, then the attributes scrambled with it.
Bytes buildDirectoryAnswer(const std::vector<DirectoryAttribute>& attributes,
                           const std::uint8_t* header, std::size_t headerLength);

// The server-list value: a count, then per server a length byte, the address as decimal
// digits (its four bytes read little-endian) and the port high byte first. One filler byte
// closes the list because the phone skips an entry that ends exactly at the end of the list.
Bytes encodeServerList(const std::vector<Ipv4Endpoint>& servers);

}  // namespace talvo::sim
