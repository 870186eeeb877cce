// A call offered to this phone: the 183 and the ring, the user's answer, the caller's CANCEL,
// and the INVITE that comes again.
#include "engine/call/call.h"
#include "engine/phone_screen.h"
#include "media/sdp.h"
#include "platform/text_search.h"
#include "sip/message_fields.h"
#include "sip/sip_responses.h"

namespace talvo {
namespace {

constexpr std::size_t kRemoteNumberMax = 49;

std::string headerValue(std::string_view text, std::string_view name, std::size_t limit) {
    std::string value;
    copyHeaderValue(text, name, value, limit);
    return value;
}

}  // namespace

Call::Call(CallHost& host, unsigned id, std::size_t leg, std::string_view invite,
           const MessageIds& ids)
    : host_(host), id_(id), leg_(leg), state_(CallState::Incoming), incoming_(true) {
    std::string from = textAfter(headerValue(invite, "From: ", 250), "<sip:", 250);
    dialog_.remoteNumber = std::string(cutAt(from, "@:>;").substr(0, kRemoteNumberMax));
    dialog_.remoteTag = "999" + clockDigits() + clockDigits();
    dialog_.localTag = "222" + clockDigits();
    dialog_.callId = headerValue(invite, "Call-ID: ", 100);
    dialog_.callerTag = ids.fromTag;
    dialog_.byeBranch = freshBranch(kByeBranch);
    applyPeerSession(invite);
    dialog_.remoteContact = textAfter(headerValue(invite, "Contact:", 250), " <sip:", 200);
    dialog_.recordRoute = headerValue(invite, "Record-Route: ", 200);
    dialog_.routes = recordRoutesTopDown(invite);
    if (!remoteMediaAddress_.empty() && remoteMediaPort_ != 0) {
        auto address = parseDottedAddress(remoteMediaAddress_);
        mediaDestination_ = {address.value_or(0), static_cast<std::uint16_t>(remoteMediaPort_)};
    }
    localRing_ = true;
    startRinging();
    std::string caller = host_.shownName(dialog_.remoteNumber);
    screen().showStatus("Incoming Call " + caller);
    screen().offerIncomingCall(caller);
    dialog_.inviteCSeq = cseqNumberOf(invite);
    sendSessionProgress(invite);
    storedInvite_ = std::string(invite);
}

std::string Call::localContactUri() const {
    SipIdentity sip = identity();
    std::string uri = "sip:" + sip.userName + "@";
    appendLocalHostPort(uri, sip);
    return uri;
}

void Call::sendSessionProgress(std::string_view invite) {
    std::string contact = localContactUri();
    RecordRoutedAnswer routed{contact, dialog_.remoteTag};
    send(buildSessionProgress(invite, dialog_.remoteTag, sessionBody(false, false),
                              mediaOptionMarkers(), &routed));
}

void Call::sendOk(std::string_view request, bool withAnswer) {
    if (!withAnswer) {
        send(buildOk(request, ""));
        return;
    }
    std::string contact = localContactUri();
    RecordRoutedAnswer routed{contact, dialog_.remoteTag};
    send(buildOk(request, sessionBody(false, false), &routed));
}

bool Call::answer() {
    if (storedInvite_.empty() || state_ != CallState::Incoming) return false;
    sendOk(storedInvite_, true);
    enter(CallEvent::Accepted);
    startMedia();
    stopRinging();
    return true;
}

void Call::onInviteAgain(std::string_view text) {
    if (mediaActive_) {
        // A re-INVITE within the call: taken, with this phone's session as it is. When it
        // moves the other side's media (a transfer put someone else there), the speech
        // follows; one that holds the call (no address) changes nothing here.
        PeerSession peer = readPeerSession(text);
        auto address = parseDottedAddress(peer.remoteMediaAddress);
        if (address && *address != 0 && peer.remoteMediaPort != 0) {
            applyPeerSession(text);
            startMediaSession();
        }
        send(buildOk(text, sessionBody(false, false)));
    } else if (state_ == CallState::Incoming) {
        sendSessionProgress(text);  // the caller did not hear the 183: it goes again
    } else {
        send(buildBusyHere(text, dialog_.recordRoute));
    }
}

void Call::onRemoteCancel(std::string_view text) {
    endCall();
    send(buildOk(text, ""));
    send(buildRequestTerminated(text, dialog_.recordRoute, cseqNumberOf(text)));
}

}  // namespace talvo
