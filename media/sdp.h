#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Session descriptions: the fixed bodies this phone offers and answers with, and the few
// values it takes from the peer's description. There is no negotiation: the offer always
// names G.729 on payload type 18 and telephone events on 101, whatever the peer said.
namespace talvo {

// What the bodies are built from; all of it belongs to the phone engine.
struct SessionBodyParams {
    std::string_view localAddress;  // dotted IPv4 text
    std::uint16_t localMediaPort = 0;
    int framesPerPacket = 4;      // 10-ms codec frames per media packet
    bool plainG729Label = false;  // names the codec "G729" instead of "G729a"
};

// Appends the standard body: the INVITE offer and the 183 and 200 answers.
void buildSessionBody(std::string& out, const SessionBodyParams& params);
// Appends the body of a hold re-INVITE: no connection address, send only.
void buildHoldBody(std::string& out, const SessionBodyParams& params);
// Appends the body of a resume re-INVITE: the local address again, still "sendonly".
void buildResumeBody(std::string& out, const SessionBodyParams& params);

inline constexpr int kDefaultDtmfPayloadType = 101;
inline constexpr int kAlternateDtmfPayloadType = 96;

// What a received message tells about the peer's media.
struct PeerSession {
    std::string remoteMediaAddress;  // at most 15 characters; empty when not found
    // The leading digits of the audio line; only the low 16 bits are a port.
    std::uint32_t remoteMediaPort = 0;
    int dtmfPayloadType = kDefaultDtmfPayloadType;  // 96 or 101
};

// Reads a whole received SIP message (headers and body; it ends at its first NUL). Each
// value is taken from the first occurrence of its line, searched without regard to case.
PeerSession readPeerSession(std::string_view message);

}  // namespace talvo
