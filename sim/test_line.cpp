/*
 * Plays the callee side of one call to a test number. The first INVITE picks the course: busy
 * answer, 503 for want of a port, immediate answer, delayed answer or endless ringing; later
 * requests are answered against that INVITE. Media, when the kind needs it, is a socket from the
 * shared MediaSockets with an echo or IVR service behind it, and the IVR greeting starts once a
 * session description has gone out. finish() is the teardown used by CANCEL, BYE and the
 * destructor; it cancels the answer timer, so that callback never outlives the line.
 */
#include "sim/test_line.h"

#include "media/sdp.h"
#include "sim/echo_media.h"
#include "sim/ivr_media.h"
#include "sim/operator_sdp.h"
#include "sim/sip_answer.h"
#include "sim/sip_text_edit.h"

namespace talvo::sim {
namespace {

// Ring and delay always send 180; echo and IVR send it only when early media asks for ringing.
bool sendsRinging(const OperatorOptions& o, TestNumber kind) {
    return kind == TestNumber::Ring || kind == TestNumber::Delay ||
           o.earlyMedia == EarlyMedia::Ringing || o.earlyMedia == EarlyMedia::Both;
}

bool sendsProgress(const OperatorOptions& o) {
    return o.earlyMedia == EarlyMedia::Progress || o.earlyMedia == EarlyMedia::Both;
}

Ipv4Endpoint peerMedia(const SipDatagram& invite) {
    PeerSession peer = readPeerSession(invite.text);
    auto address = parseDottedAddress(peer.remoteMediaAddress);
    return {address.value_or(0), static_cast<std::uint16_t>(peer.remoteMediaPort)};
}

}  // namespace

// Checked in this order, so a number configured for two kinds counts as the first of them.
std::optional<TestNumber> testNumberFor(const OperatorOptions& options, std::string_view number) {
    if (number == options.echoNumber) return TestNumber::Echo;
    if (number == options.ivrNumber) return TestNumber::Ivr;
    if (number == options.busyNumber) return TestNumber::Busy;
    if (number == options.ringNumber) return TestNumber::Ring;
    if (number == options.delayNumber) return TestNumber::Delay;
    return std::nullopt;
}

const char* testNumberName(TestNumber kind) {
    switch (kind) {
        case TestNumber::Echo:
            return "echo";
        case TestNumber::Ivr:
            return "ivr";
        case TestNumber::Busy:
            return "busy";
        case TestNumber::Ring:
            return "ring";
        case TestNumber::Delay:
            return "delay";
    }
    return "";
}

TestLine::TestLine(const TestLineServices& services, const TestLineSetup& setup, Respond respond)
    : services_(services), setup_(setup), respond_(std::move(respond)) {}

TestLine::~TestLine() {
    finish();
}

void TestLine::onRequest(const SipDatagram& request) {
    if (request.method == "INVITE") {
        // A later INVITE with the first one's CSeq number, or any before the call is answered,
        // gets no answer.
        if (!invite_) return onInvite(request);
        // A re-INVITE (hold, resume) of the answered call; the same media goes on.
        if (answered_ && !ended_ && cseqOf(request).number != cseqOf(*invite_).number)
            respond_(answerTo(request, 200, "OK", mediaLocal_.has_value()));
    } else if (request.method == "CANCEL") {
        onCancel(request);
    } else if (request.method == "BYE") {
        onBye(request);
    } else if (request.method != "ACK") {
        // Any other method except ACK gets a bare 200 without a session.
        respond_(answerTo(request, 200, "OK", false));
    }
}

// Ring needs a socket only when it sends 183, because 183 carries a session description; busy
// never needs one.
bool TestLine::needsMedia() const {
    return setup_.kind == TestNumber::Echo || setup_.kind == TestNumber::Ivr ||
           setup_.kind == TestNumber::Delay ||
           (setup_.kind == TestNumber::Ring && sendsProgress(services_.config.options));
}

void TestLine::onInvite(const SipDatagram& invite) {
    // Stored first: answerTo() tags answers from this INVITE and builds the Contact from dialled_.
    invite_ = invite;
    dialled_ = uriUser(invite.requestUri);
    callerMedia_ = peerMedia(invite);
    if (setup_.kind == TestNumber::Busy) {
        ended_ = true;
        respond_(answerTo(invite, 486, "Busy Here", false));
        return;
    }
    // A kind that needs media but finds no port ends at once with 503, before any ringing.
    if (needsMedia() && !openMedia()) {
        ended_ = true;
        services_.trace.note("media: no free port for the " +
                             std::string(testNumberName(setup_.kind)) + " number");
        respond_(answerTo(invite, 503, "Service Unavailable", false));
        return;
    }
    const OperatorOptions& o = services_.config.options;
    if (sendsRinging(o, setup_.kind)) sendProgress(180);
    if (sendsProgress(o)) sendProgress(183);
    if (setup_.kind == TestNumber::Echo || setup_.kind == TestNumber::Ivr) {
        answerCall();
    } else if (setup_.kind == TestNumber::Delay) {
        // Clearing the id before answering keeps answerTimer_ empty once the timer has run, so
        // finish() has nothing to cancel.
        answerTimer_ = services_.timers.after(o.answerDelayMs, [this] {
            answerTimer_.reset();
            answerCall();
        });
    }
}

void TestLine::onCancel(const SipDatagram& cancel) {
    respond_(answerTo(cancel, 200, "OK", false));
    // The CANCEL itself always gets 200; 487 to the INVITE follows only while the call is
    // unanswered and not ended.
    if (!invite_ || answered_ || ended_) return;
    finish();
    respond_(answerTo(*invite_, 487, "Request Terminated", false));
}

void TestLine::onBye(const SipDatagram& bye) {
    finish();
    respond_(answerTo(bye, 200, "OK", false));
}

bool TestLine::openMedia() {
    // The delay number, and a ring number sending 183, get the echo service.
    if (setup_.kind == TestNumber::Ivr)
        mediaService_ = std::make_unique<IvrMedia>(services_.trace, services_.ivrEvents);
    else
        mediaService_ = std::make_unique<EchoMedia>(
            services_.trace, services_.config.options.rtpRand, services_.config.options.rtpDup);
    mediaLocal_ = services_.media.open(setup_.switchLocal.address, *mediaService_);
    if (mediaLocal_) {
        services_.trace.note("media: " + std::string(testNumberName(setup_.kind)) + " " + dialled_ +
                             " on " + formatEndpoint(*mediaLocal_));
        return true;
    }
    mediaService_.reset();
    return false;
}

void TestLine::closeMedia() {
    prompt_.reset();
    if (mediaLocal_) services_.media.close(*mediaLocal_);
    mediaLocal_.reset();
    // The service object stays until the line goes: the socket loop may still be inside it.
}

void TestLine::finish() {
    ended_ = true;
    if (answerTimer_) services_.timers.cancel(*answerTimer_);
    answerTimer_.reset();
    closeMedia();
}

void TestLine::sendProgress(int status) {
    // Only 183 carries a session, and only when a socket is open; sending it starts the IVR
    // greeting as early media.
    const bool withSession = status == 183 && mediaLocal_.has_value();
    respond_(
        answerTo(*invite_, status, status == 183 ? "Session Progress" : "Ringing", withSession));
    if (withSession) startPrompt();
}

void TestLine::answerCall() {
    answered_ = true;
    respond_(answerTo(*invite_, 200, "OK", true));
    startPrompt();
}

void TestLine::startPrompt() {
    if (setup_.kind != TestNumber::Ivr || prompt_ || !mediaLocal_) return;
    prompt_ = std::make_unique<IvrPromptPlayer>(services_.timers, setup_.callerMedia);
    const Ipv4Endpoint local = *mediaLocal_;
    prompt_->start([this, local](const std::uint8_t* data, std::size_t size) {
        // Looked up for every packet, since the socket may be closed while the prompt still runs.
        DatagramSink* sink = services_.media.sink(local);
        if (!sink) return;
        // The caller's media may come from elsewhere than its description says: answer there.
        const auto& heard = static_cast<IvrMedia&>(*mediaService_).heardFrom();
        // The cast relies on openMedia() creating IvrMedia for every IVR line; until anything is
        // heard, the address from the INVITE's description is used.
        sink->send(heard.value_or(callerMedia_), data, size);
    });
}

std::string TestLine::answerTo(const SipDatagram& request, int status, std::string_view reason,
                               bool withSession) const {
    std::vector<std::string> leading;
    // Contact goes only on 2xx answers to INVITE, re-INVITEs included, and points at the switch
    // socket the caller uses.
    if (status >= 200 && status < 300 && request.method == "INVITE")
        leading.push_back("Contact: <sip:" + dialled_ + "@" + formatEndpoint(setup_.switchLocal) +
                          ">");
    std::string text =
        buildSipAnswer(request, status, reason, leading, toTagFor(invite_ ? *invite_ : request));
    if (!withSession || !mediaLocal_) return text;
    return withBody(text, "application/sdp",
                    operatorSessionBody(*mediaLocal_, setup_.callerMedia.frames()));
}

}  // namespace talvo::sim
