#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "records/record_files.h"
#include "sim/wire_profile.h"

// How the directory tells which of the phone's two request forms arrived. A mode-1 request
// carries fixed bytes in its transaction identifier; a mode-2 request is four random bytes and
// scrambled attributes, so anything without those bytes is taken as mode 2. The phone sends
// its requests through its wire transform once it holds a prefix (after falling back to its
// cache, for instance), so each known disguise is tried in turn.
namespace talvo::sim {

struct DirectoryRequestForm {
    int mode = 2;
    const WireProfile* wire = nullptr;  // the disguise undone, nullptr for none
    Bytes request;  // as the phone built it; filler, suffix and padding still at the end
    std::size_t attributesEnd = 0;  // where the request's own attributes end in `request`
};

// Bytes 0x03, 0xA4, 0x00, 0xBE at positions 5, 10, 13 and 18 of a 20-byte header.
bool hasMode1Signature(const std::uint8_t* data, std::size_t n);

// Tries the datagram as it is and then undone by each of `profiles` (plain ones skipped).
DirectoryRequestForm classifyDirectoryRequest(const std::uint8_t* data, std::size_t n,
                                              const std::vector<WireProfile>& profiles);

}  // namespace talvo::sim
