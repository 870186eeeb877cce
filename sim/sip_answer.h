#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/sip_datagram.h"

namespace talvo::sim {

// A response to `request`: the status line, the `leading` header lines, the request's Via
// lines in order, From, To (with ";tag=" `toTag` added when it has no tag and `toTag` is not
// empty), Call-ID and CSeq, then an empty body. The leading lines come first because the phone
// finds challenge values and billing amounts by searching the whole message, first
// occurrence winning, and a From display name must not get in their way.
std::string buildSipAnswer(const SipDatagram& request, int status, std::string_view reason,
                           const std::vector<std::string>& leading, std::string_view toTag);

// The switch's To tag for the request's Call-ID: the same for every answer in one dialog.
std::string toTagFor(const SipDatagram& request);

}  // namespace talvo::sim
