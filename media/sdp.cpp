/*
 * Builds the session bodies as CRLF-ended lines appended to the caller's string, and takes the
 * peer's media address, audio port and event payload type from a received message. All three
 * builders share appendBody and differ only in the connection address and the direction line. The
 * packet time comes from framesPerPacket.
 */
#include "media/sdp.h"

#include "media/media_types.h"
#include "platform/text_search.h"

namespace talvo {
namespace {

// The session id and version never change, re-INVITEs included: the switch accepts that.
constexpr std::string_view kOriginPrefix = "o=- 22469580 22469580 IN IP4 ";
// The same key is written into bodies and searched for in the peer's message.
constexpr std::string_view kConnectionKey = "c=IN IP4 ";
constexpr std::string_view kAudioKey = "m=audio ";
constexpr std::string_view kDtmf96 = "a=rtpmap:96 telephone-event/8000";
// An all-zero connection address asks the peer to stop sending media.
constexpr std::string_view kHoldAddress = "0.0.0.0";

// A value that would fill these many characters or more is taken as absent.
constexpr std::size_t kAddressLimit = 16;
constexpr std::size_t kAudioLineLimit = 149;

// Each SDP line ends in CRLF.
void appendLine(std::string& out, std::string_view text) {
    out.append(text);
    out.append("\r\n");
}

void appendBody(std::string& out, const SessionBodyParams& params,
                std::string_view connectionAddress, std::string_view direction) {
    // Changing kSpeechPayloadType without changing these lines fails the build.
    static_assert(kSpeechPayloadType == 18, "the literal lines below name payload type 18");
    appendLine(out, "v=0");
    out.append(kOriginPrefix);
    appendLine(out, params.localAddress);
    appendLine(out, "s=OrvaPCDialer-2.12");
    out.append(kConnectionKey);
    appendLine(out, connectionAddress);
    appendLine(out, "t=0 0");
    out.append(kAudioKey);
    appendNumber(out, params.localMediaPort);
    appendLine(out, " RTP/AVP 18 101");
    appendLine(out, params.plainG729Label ? "a=rtpmap:18 G729/8000" : "a=rtpmap:18 G729a/8000");
    appendLine(out, "a=rtpmap:101 telephone-event/8000");
    appendLine(out, "a=fmtp:101 0-15");
    out.append("a=ptime:");
    // In milliseconds: 4 frames give "a=ptime:40".
    out.append(std::to_string(params.framesPerPacket * 10));
    out.append("\r\n");
    appendLine(out, direction);
}

// Digits accumulate in 32 bits and wrap, as the port field always has; the low 16 bits are
// what a media start uses.
std::uint32_t leadingNumber(std::string_view text) {
    std::uint32_t value = 0;
    for (char c : text) {
        // Stops at the first non-digit, so "49170 RTP/AVP 18 101" gives 49170; 70000 would keep
        // 70000, of which the low 16 bits are 4464.
        if (c < '0' || c > '9') break;
        value = value * 10u + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

}  // namespace

void buildSessionBody(std::string& out, const SessionBodyParams& params) {
    appendBody(out, params, params.localAddress, "a=sendrecv");
}

void buildHoldBody(std::string& out, const SessionBodyParams& params) {
    appendBody(out, params, kHoldAddress, "a=sendonly");
}

void buildResumeBody(std::string& out, const SessionBodyParams& params) {
    appendBody(out, params, params.localAddress, "a=sendonly");
}

PeerSession readPeerSession(std::string_view message) {
    // Only the text before the first NUL is searched.
    std::string_view text = textUpToNul(message);
    PeerSession peer;
    copyHeaderValue(text, kConnectionKey, peer.remoteMediaAddress, kAddressLimit);
    std::string audioLine;
    // The port stays 0 when no audio line is found.
    if (copyHeaderValue(text, kAudioKey, audioLine, kAudioLineLimit))
        peer.remoteMediaPort = leadingNumber(audioLine);
    // An rtpmap of 96 anywhere in the message switches events to 96; without it they stay on 101.
    if (containsNoCase(text, kDtmf96) != kNotFound)
        peer.dtmfPayloadType = kAlternateDtmfPayloadType;
    return peer;
}

}  // namespace talvo
