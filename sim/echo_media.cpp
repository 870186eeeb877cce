/*
 * Reflects each media datagram to its sender and rewrites relaid packets into the record form the
 * phone reads. When duplication is on, a marker tail is stripped before the packet is restored and
 * added back afterwards.
 */
#include "sim/echo_media.h"

#include <cstring>

#include "media/rtp_disguise.h"

namespace talvo::sim {

void EchoMedia::onDatagram(const Datagram& in, DatagramSink& reply) {
    // One note per call: media flows at 25 packets a second and more.
    if (reflected_++ == 0)
        trace_.note("media: echo " + formatEndpoint(in.local) + " reflects to " +
                    formatEndpoint(in.from));
    std::span<const std::uint8_t> datagram(in.data, in.size);
    std::size_t length = duplicated_ ? lengthWithoutMarkerTail(datagram) : in.size;
    std::uint8_t packet[kMaxRelaidPacket];
    std::size_t packetLength = relaid_ ? restoreRelaidPacket(datagram.first(length), packet) : 0;
    // Fewer than three restored bytes sends the datagram back unchanged. This covers relaid being
    // off (length 0) as well as a short restore.
    if (packetLength < 3) {
        reply.send(in.from, in.data, in.size);
        return;
    }
    // The reader swaps bytes 0 and 2, then reads [length][packet].
    std::uint8_t out[kMaxRelaidPacket + 1 + kMaxMarkerTail];
    out[0] = packet[1];
    out[1] = packet[0];
    out[2] = static_cast<std::uint8_t>(packetLength);
    std::memcpy(out + 3, packet + 2, packetLength - 2);
    // The two swapped bytes sit before the length byte and the rest follows it, so the output is
    // one byte longer than the packet.
    std::size_t outLength = packetLength + 1;
    // A tail is re-added only when one was removed from the input.
    if (length != in.size) outLength = appendMarkerTail(out, outLength);
    reply.send(in.from, out, outLength);
}

}  // namespace talvo::sim
