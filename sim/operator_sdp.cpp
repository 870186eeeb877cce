/*
 * Builds the session description for one media endpoint, writing the same dotted address on the
 * origin and connection lines and the endpoint's port on the audio media line.
 */
#include "sim/operator_sdp.h"

namespace talvo::sim {

std::string operatorSessionBody(const Ipv4Endpoint& media, int framesPerPacket) {
    const std::string address = formatDottedAddress(media.address);
    // The packet time is framesPerPacket times 10 ms, so 2 frames per packet give a=ptime:20;
    // every line ends in CR LF.
    return "v=0\r\n"
           "o=talvo-operator 1 1 IN IP4 " +
           address +
           "\r\n"
           "s=talvo-operator\r\n"
           "c=IN IP4 " +
           address +
           "\r\n"
           "t=0 0\r\n"
           "m=audio " +
           std::to_string(media.port) +
           " RTP/AVP 18 101\r\n"
           "a=rtpmap:18 G729/8000\r\n"
           "a=rtpmap:101 telephone-event/8000\r\n"
           "a=fmtp:101 0-15\r\n"
           "a=ptime:" +
           std::to_string(framesPerPacket * 10) +
           "\r\n"
           "a=sendrecv\r\n";
}

}  // namespace talvo::sim
