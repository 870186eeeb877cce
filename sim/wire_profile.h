#pragma once

#include <string>
#include <vector>

#include "records/record_files.h"
#include "sim/operator_config.h"
#include "sip/wire_transform.h"

// The disguises a phone's datagrams can wear on their way to the switch, the balance server
// and the directory. Which one a phone uses depends on where it got its settings: the
// directory's answer, the first-run cache it fell back to, or the HTTP-looking prefix that the
// signalling-mode attribute installs when the directory gives no prefix.
namespace talvo::sim {

struct WireProfile {
    std::string name;  // shown in the trace
    Bytes prefix;      // empty: plain text
    Bytes suffix;
    Bytes key;
    bool xorMode = false;
    bool announced = false;  // the one the directory tells the phone

    bool plain() const { return prefix.empty(); }
    // A view of this profile's bytes, valid while the profile lives unchanged.
    WireSettings settings() const;
};

// How the trace names the form of a datagram in `wire`: "plain" or "wire <name>".
std::string traceForm(const WireProfile& wire);

// Every profile a phone of this configuration may use, the announced one first and "plain"
// last.
std::vector<WireProfile> candidateWireProfiles(const OperatorConfig& config);

// The announced profile, or nullptr when the wire transform is off.
const WireProfile* announcedProfile(const std::vector<WireProfile>& profiles);

// Undoes `profile` on a received datagram. False when the datagram cannot have been sent
// with it: shorter than the prefix, or (additive) not starting with the prefix bytes. The
// suffix and padding the phone added stay at the end of `out`.
bool unwrapWith(const WireProfile& profile, const std::uint8_t* data, std::size_t n, Bytes& out);

// The datagram that the phone, using `profile`, reads back as `text`; never padded. False when
// the text holds a byte the additive form cannot carry.
bool wrapWith(const WireProfile& profile, const std::uint8_t* text, std::size_t n, Bytes& out);

}  // namespace talvo::sim
