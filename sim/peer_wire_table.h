#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/ipv4.h"
#include "sim/wire_profile.h"

namespace talvo::sim {

// Remembers, per peer (address and port), which disguise its datagrams wear, so that answers
// wear the same one. A phone changes disguise when it falls back to its cache or resets its
// service state, so every datagram is checked again, the remembered profile first.
class PeerWireTable {
  public:
    // Whether a decoded datagram reads as something this service understands.
    using Plausible = std::function<bool(const Bytes& text)>;

    explicit PeerWireTable(std::vector<WireProfile> profiles);

    // The first profile under which the datagram is plausible, its decoded text in `text`;
    // nullptr (and `text` empty) when none is. A match is remembered for the peer.
    const WireProfile* decode(const Ipv4Endpoint& peer, const std::uint8_t* data, std::size_t n,
                              const Plausible& plausible, Bytes& text);

    // The profile last matched for `peer`, or nullptr.
    const WireProfile* profileOf(const Ipv4Endpoint& peer) const;
    const std::vector<WireProfile>& profiles() const { return profiles_; }

  private:
    using PeerKey = std::pair<std::uint32_t, std::uint16_t>;
    // Senders are not trusted to be few: past this many the oldest-keyed entries go.
    static constexpr std::size_t kMaxPeers = 4096;

    bool tryProfile(std::size_t index, const std::uint8_t* data, std::size_t n,
                    const Plausible& plausible, Bytes& text) const;

    std::vector<WireProfile> profiles_;
    std::map<PeerKey, std::size_t> byPeer_;
};

}  // namespace talvo::sim
