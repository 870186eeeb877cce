#pragma once

#include <atomic>

#include "media/g729_codec.h"
#include "media/media_send_path.h"
#include "media/rtp_packetizer.h"
#include "media/rtp_receive.h"
#include "platform/udp_socket.h"

namespace talvo {

// One call's share of the media pipeline: its socket, its codec pair, its packets in both
// directions and its switches. The sound devices and the two media threads are shared by the
// legs.
//
// The switches are set by call control and read by both threads; the encoder, the packetizer
// and the send path belong to the send thread (a DTMF key and a reset may be asked for from
// anywhere), the decoder and the receiver to the receive thread.
struct MediaLeg {
    UdpSocket socket;
    std::atomic<bool> bound{false};
    std::atomic<bool> active{false};  // from media start to media stop
    std::atomic<bool> held{false};
    std::atomic<bool> clearDuplicates{false};  // a media start asks the receive thread

    G729Encoder encoder;
    G729Decoder decoder;
    RtpPacketizer packetizer;
    MediaSendPath sendPath{encoder, packetizer};
    RtpReceiver receiver;

    // Speech flows both ways.
    bool live() const { return active && !held; }
};

}  // namespace talvo
