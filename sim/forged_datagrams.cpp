/*
 * Builds the SIP text of each forged datagram from a ForgeScene. Requests go through
 * buildSwitchRequest, using the phone's number and address as the request URI and the switch
 * socket as the Via. Answers are assembled header by header with the Via of the phone's INVITE.
 * Every datagram carries the scene's foreign Call-ID. forgedDatagram picks the method, status and
 * CSeq for each ForgeKind, strangerBye ends a stranger's dialog, and foreignCallId makes the
 * random Call-IDs the scenes use.
 */
#include "sim/forged_datagrams.h"

#include <random>

#include "sim/operator_sdp.h"
#include "sim/sip_text_edit.h"
#include "sim/switch_requests.h"

namespace talvo::sim {
namespace {

std::string nameAddr(const std::string& number, const Ipv4Endpoint& at, const std::string& tag) {
    std::string value = "<" + sipUri(number, at) + ">";
    // An empty tag leaves the tag parameter off. The CANCEL and the stranger's INVITE rely on this
    // for a To that has no tag yet.
    if (!tag.empty()) value += ";tag=" + tag;
    return value;
}

// A request of the switch to the phone in the foreign dialog.
std::string forgedRequest(const ForgeScene& s, const std::string& method, unsigned long cseq,
                          const std::string& from, const std::string& to,
                          std::vector<std::string> extraLines = {}, std::string body = {}) {
    SwitchRequest r;
    r.method = method;
    r.requestUri = sipUri(s.callerNumber, s.phone);
    r.via = s.switchLocal;
    r.from = from;
    r.to = to;
    r.callId = s.callId;
    r.cseq = cseq;
    r.extraLines = std::move(extraLines);
    r.body = std::move(body);
    return buildSwitchRequest(r);
}

// An answer to a request the phone might have sent, in the foreign dialog.
std::string forgedAnswer(const ForgeScene& s, int status, std::string_view reason,
                         unsigned long cseq, std::string_view method, bool withContact) {
    std::string out = "SIP/2.0 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    appendHeader(out, "Via", s.phoneVia);
    // An answer to REGISTER names the phone in both From and To, since a REGISTER addresses its
    // own sender; every other answer puts the callee in To.
    const bool toSelf = method == "REGISTER";
    appendHeader(out, "From", nameAddr(s.callerNumber, s.switchLocal, s.fromTag));
    appendHeader(out, "To",
                 nameAddr(toSelf ? s.callerNumber : s.calleeNumber, s.switchLocal, s.toTag));
    appendHeader(out, "Call-ID", s.callId);
    appendHeader(out, "CSeq", std::to_string(cseq) + " " + std::string(method));
    // Only the forged 200 to INVITE carries a Contact, naming the callee at the switch socket.
    if (withContact)
        appendHeader(out, "Contact", "<" + sipUri(s.calleeNumber, s.switchLocal) + ">");
    // Every answer is built without a body. The INVITE answer has its session body attached
    // afterwards by withBody.
    return out + "Content-Length: 0\r\n\r\n";
}

std::string strangerFrom(const ForgeScene& s) {
    return nameAddr(kStrangerNumber, s.switchLocal, s.fromTag);
}

}  // namespace

std::string forgedDatagram(ForgeKind kind, const ForgeScene& s) {
    const std::string partyFrom = nameAddr(s.calleeNumber, s.switchLocal, s.fromTag);
    const std::string phoneTo = nameAddr(s.callerNumber, s.switchLocal, s.toTag);
    switch (kind) {
        case ForgeKind::Bye:
            // One past the INVITE's CSeq, the number the next request in that dialog would take.
            // For example, an INVITE at CSeq 1 gives a BYE at 2; the forged BYE and REFER answers
            // use the same number.
            return forgedRequest(s, "BYE", s.inviteCSeq + 1, partyFrom, phoneTo);
        case ForgeKind::Cancel:
            // The CANCEL of an INVITE the phone is taken to be offered: no To tag yet.
            return forgedRequest(s, "CANCEL", 1, partyFrom,
                                 nameAddr(s.callerNumber, s.switchLocal, ""));
        case ForgeKind::ByeOk:
            return forgedAnswer(s, 200, "OK", s.inviteCSeq + 1, "BYE", false);
        case ForgeKind::ReferAccepted:
            return forgedAnswer(s, 202, "Accepted", s.inviteCSeq + 1, "REFER", false);
        case ForgeKind::InviteOk:
            // The forged 200 offers a session whose media goes to scene.media, at the scene's
            // frames per packet.
            return withBody(forgedAnswer(s, 200, "OK", s.inviteCSeq, "INVITE", true),
                            "application/sdp", operatorSessionBody(s.media, s.framesPerPacket));
        case ForgeKind::RegisterForbidden:
            return forgedAnswer(s, 403, "Forbidden", s.registerCSeq, "REGISTER", false);
        case ForgeKind::Stranger:
            // The stranger's INVITE starts at CSeq 1, so strangerBye's CSeq of 2 follows it in the
            // same dialog.
            return forgedRequest(s, "INVITE", 1, strangerFrom(s),
                                 nameAddr(s.callerNumber, s.switchLocal, ""),
                                 {"Contact: <" + sipUri(kStrangerNumber, s.switchLocal) + ">"},
                                 operatorSessionBody(s.media, s.framesPerPacket));
    }
    // Reached only for a value outside the enumerators, which yields empty text.
    return "";
}

std::string strangerBye(const ForgeScene& s, const std::string& phoneTo) {
    return forgedRequest(
        s, "BYE", 2, strangerFrom(s),
        phoneTo.empty() ? nameAddr(s.callerNumber, s.switchLocal, s.toTag) : phoneTo);
}

std::string foreignCallId(const Ipv4Endpoint& switchLocal) {
    // Static, so a single generator, seeded once, serves every call and keeps successive Call-IDs
    // different.
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    // Sixteen digits, each from the low four bits of one draw.
    for (int i = 0; i < 16; ++i) id += kHex[random() % 16];
    return id + "@" + formatDottedAddress(switchLocal.address);
}

}  // namespace talvo::sim
