#include "sim/echo_media.h"

namespace talvo::sim {

void EchoMedia::onDatagram(const Datagram& in, DatagramSink& reply) {
    // One note per call: media flows at 25 packets a second and more.
    if (reflected_++ == 0)
        trace_.note("media: echo " + formatEndpoint(in.local) + " reflects to " +
                    formatEndpoint(in.from));
    reply.send(in.from, in.data, in.size);
}

}  // namespace talvo::sim
