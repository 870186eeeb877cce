/*
 * Finds which wire profile decodes a peer's datagram into plausible text. It tries the profile
 * last matched for that peer, then every profile in order, and records a match per address and
 * port.
 */
#include "sim/peer_wire_table.h"

namespace talvo::sim {

PeerWireTable::PeerWireTable(std::vector<WireProfile> profiles) : profiles_(std::move(profiles)) {}

bool PeerWireTable::tryProfile(std::size_t index, const std::uint8_t* data, std::size_t n,
                               const Plausible& plausible, Bytes& text) const {
    return unwrapWith(profiles_[index], data, n, text) && plausible(text);
}

const WireProfile* PeerWireTable::decode(const Ipv4Endpoint& peer, const std::uint8_t* data,
                                         std::size_t n, const Plausible& plausible, Bytes& text) {
    const PeerKey key{peer.address, peer.port};
    auto known = byPeer_.find(key);
    if (known != byPeer_.end() && tryProfile(known->second, data, n, plausible, text))
        return &profiles_[known->second];
    for (std::size_t i = 0; i < profiles_.size(); ++i) {
        if (!tryProfile(i, data, n, plausible, text)) continue;
        // A full table evicts the entry with the smallest key, meaning the lowest address and then
        // the lowest port, not the oldest one used. A peer already in the table only has its index
        // overwritten.
        if (known == byPeer_.end() && byPeer_.size() >= kMaxPeers) byPeer_.erase(byPeer_.begin());
        byPeer_[key] = i;
        return &profiles_[i];
    }
    // text may still hold the output of a failed attempt, so it is cleared.
    text.clear();
    return nullptr;
}

const WireProfile* PeerWireTable::profileOf(const Ipv4Endpoint& peer) const {
    auto known = byPeer_.find({peer.address, peer.port});
    return known == byPeer_.end() ? nullptr : &profiles_[known->second];
}

}  // namespace talvo::sim
