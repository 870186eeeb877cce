/*
 * Checks the SDP text built for a call and the fields read back from a peer's message.
 * buildSessionBody, buildHoldBody and buildResumeBody append a body of fixed line order to a
 * string, taken from SessionBodyParams. readPeerSession scans a whole SIP message for a connection
 * address, an audio port and a telephone-event payload type, which default to empty, 0 and 101.
 */
#include "media/sdp.h"

#include <gtest/gtest.h>

#include <string>

namespace talvo {
namespace {

// Fields in order: local address, local media port, frames per packet, and whether the codec is
// labelled G729 instead of G729a.
const SessionBodyParams kDefaults{"192.168.1.20", 16384, 4, false};

std::string standardBody(const SessionBodyParams& params) {
    std::string body;
    buildSessionBody(body, params);
    return body;
}

TEST(SessionBody, StandardBodyLineByLine) {
    // Every line ends in CRLF, and the lines appear in this fixed order.
    EXPECT_EQ(standardBody(kDefaults),
              "v=0\r\n"
              "o=- 22469580 22469580 IN IP4 192.168.1.20\r\n"
              "s=OrvaPCDialer-2.12\r\n"
              "c=IN IP4 192.168.1.20\r\n"
              "t=0 0\r\n"
              "m=audio 16384 RTP/AVP 18 101\r\n"
              "a=rtpmap:18 G729a/8000\r\n"
              "a=rtpmap:101 telephone-event/8000\r\n"
              "a=fmtp:101 0-15\r\n"
              "a=ptime:40\r\n"
              "a=sendrecv\r\n");
}

TEST(SessionBody, HoldAndResumeDifferOnlyInConnectionAndDirection) {
    std::string hold;
    buildHoldBody(hold, kDefaults);
    EXPECT_EQ(hold,
              "v=0\r\n"
              "o=- 22469580 22469580 IN IP4 192.168.1.20\r\n"
              "s=OrvaPCDialer-2.12\r\n"
              "c=IN IP4 0.0.0.0\r\n"
              "t=0 0\r\n"
              "m=audio 16384 RTP/AVP 18 101\r\n"
              "a=rtpmap:18 G729a/8000\r\n"
              "a=rtpmap:101 telephone-event/8000\r\n"
              "a=fmtp:101 0-15\r\n"
              "a=ptime:40\r\n"
              "a=sendonly\r\n");

    std::string resume;
    buildResumeBody(resume, kDefaults);
    std::string expected = standardBody(kDefaults);
    expected.replace(expected.find("a=sendrecv"), 10, "a=sendonly");
    EXPECT_EQ(resume, expected);
}

// ptime is framesPerPacket times 10, so 20 frames give 200. The label loses its trailing a only
// when plainG729Label is set.
TEST(SessionBody, CodecLabelAndPacketTimeFollowTheSettings) {
    struct Case {
        int framesPerPacket;
        bool plainLabel;
        const char* codecLine;
        const char* ptimeLine;
    };
    const Case cases[] = {
        {4, false, "a=rtpmap:18 G729a/8000\r\n", "a=ptime:40\r\n"},
        {4, true, "a=rtpmap:18 G729/8000\r\n", "a=ptime:40\r\n"},
        {2, false, "a=rtpmap:18 G729a/8000\r\n", "a=ptime:20\r\n"},
        {20, true, "a=rtpmap:18 G729/8000\r\n", "a=ptime:200\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.framesPerPacket);
        SessionBodyParams params = kDefaults;
        params.framesPerPacket = c.framesPerPacket;
        params.plainG729Label = c.plainLabel;
        std::string body = standardBody(params);
        EXPECT_NE(body.find(c.codecLine), std::string::npos) << body;
        EXPECT_NE(body.find(c.ptimeLine), std::string::npos) << body;
    }
}

// The body is appended, so a message head already in the string stays in front of it.
TEST(SessionBody, AppendsToWhatIsAlreadyInTheBuffer) {
    std::string message = "INVITE sip:1@x SIP/2.0\r\n\r\n";
    buildSessionBody(message, kDefaults);
    EXPECT_EQ(message, "INVITE sip:1@x SIP/2.0\r\n\r\n" + standardBody(kDefaults));
}

TEST(SessionBody, PortsAtTheEndsOfTheRange) {
    SessionBodyParams params = kDefaults;
    params.localMediaPort = 65535;
    EXPECT_NE(standardBody(params).find("m=audio 65535 RTP/AVP 18 101\r\n"), std::string::npos);
    params.localMediaPort = 0;
    EXPECT_NE(standardBody(params).find("m=audio 0 RTP/AVP 18 101\r\n"), std::string::npos);
}

TEST(PeerSession, ReadsAddressPortAndTelephoneEventType) {
    struct Case {
        const char* name;
        std::string message;
        std::string address;
        std::uint32_t port;
        int dtmf;
    };
    const std::string head = "SIP/2.0 200 OK\r\nContent-Type: application/sdp\r\n\r\n";
    // Keys match in any case, and the first c= and m=audio lines win. The address runs to CR or
    // the end of the text and is dropped past 15 characters, so a bare LF that pulls in the next
    // line empties it. The port is read only if the text after m=audio (5 digits + 143 spaces =
    // 148) is within 148 characters and starts with a digit. Digits wrap modulo 2^32, so
    // 4294967297 gives 1. Reading stops at a NUL.
    const Case cases[] = {
        {"plain answer, speech type ignored",
         head + "v=0\r\nc=IN IP4 10.0.0.1\r\nm=audio 49170 RTP/AVP 0\r\n", "10.0.0.1", 49170, 101},
        {"lower case keys", head + "c=in ip4 10.0.0.2\r\nM=AUDIO 4000 RTP/AVP 18\r\n", "10.0.0.2",
         4000, 101},
        {"session-level connection wins",
         head + "c=IN IP4 1.1.1.1\r\nm=audio 5000 RTP/AVP 18\r\nc=IN IP4 2.2.2.2\r\n", "1.1.1.1",
         5000, 101},
        {"first audio line wins", head + "m=audio 6000 RTP/AVP 18\r\nm=audio 7000 RTP/AVP 18\r\n",
         "", 6000, 101},
        {"no description at all", "SIP/2.0 180 Ringing\r\nCSeq: 1 INVITE\r\n\r\n", "", 0, 101},
        {"audio value starts with a non-digit", head + "c=IN IP4 1.2.3.4\r\nm=audio x8000\r\n",
         "1.2.3.4", 0, 101},
        {"address runs to the end of the text", head + "m=audio 8000\r\nc=IN IP4 9.9.9.9",
         "9.9.9.9", 8000, 101},
        {"fifteen characters fit", head + "c=IN IP4 123.123.123.123\r\n", "123.123.123.123", 0,
         101},
        {"sixteen characters are too many", head + "c=IN IP4 123.123.123.1234\r\n", "", 0, 101},
        {"a missing CR makes the value too long", head + "c=IN IP4 10.0.0.1\nm=audio 8000\r\n", "",
         8000, 101},
        {"audio line of 148 characters", head + "m=audio 12345" + std::string(143, ' ') + "\r\n",
         "", 12345, 101},
        {"audio line of 149 characters is dropped",
         head + "m=audio 12345" + std::string(144, ' ') + "\r\n", "", 0, 101},
        {"digits wrap in 32 bits", head + "m=audio 4294967297 RTP/AVP 18\r\n", "", 1, 101},
        {"telephone events on 96",
         head + "c=IN IP4 10.0.0.1\r\nm=audio 49170 RTP/AVP 18 96\r\n"
                "a=rtpmap:96 telephone-event/8000\r\n",
         "10.0.0.1", 49170, 96},
        {"telephone events on 96, any case", head + "A=RTPMAP:96 TELEPHONE-EVENT/8000\r\n", "", 0,
         96},
        {"telephone events on 101", head + "a=rtpmap:101 telephone-event/8000\r\n", "", 0, 101},
        {"text after a NUL is not read",
         head + "c=IN IP4 10.0.0.1\r\n" + std::string(1, '\0') +
             "m=audio 8000\r\na=rtpmap:96 telephone-event/8000\r\n",
         "10.0.0.1", 0, 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // When nothing matches, the result is an empty address, port 0 and payload type 101.
        PeerSession peer = readPeerSession(c.message);
        EXPECT_EQ(peer.remoteMediaAddress, c.address);
        EXPECT_EQ(peer.remoteMediaPort, c.port);
        EXPECT_EQ(peer.dtmfPayloadType, c.dtmf);
    }
}

}  // namespace
}  // namespace talvo
