#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "media/rtp_receive.h"
#include "media/sdp.h"
#include "platform/text_search.h"
#include "sim/call_router.h"
#include "sim/media_sockets.h"
#include "sim/switch_service.h"
#include "sim/timer_queue.h"
#include "sip/sip_ack.h"
#include "sip/sip_identity.h"
#include "sip/sip_requests.h"
#include "sip/sip_responses.h"
#include "sip/text_registration.h"
#include "sip/wire_transform.h"
#include "tests/sim/sim_test_support.h"

// A switch with its call router on a bench: no sockets, a clock the test moves, and fake
// phones that build every message with the phone's own builders and read what the switch
// sends them through their own wire disguise.
namespace talvo::sim::test {

using EndpointKey = std::pair<std::uint32_t, std::uint16_t>;

inline EndpointKey keyOf(const Ipv4Endpoint& e) {
    return {e.address, e.port};
}

// One datagram the operator sent, and the socket it left from.
struct Outgoing {
    Ipv4Endpoint from;
    Ipv4Endpoint to;
    Bytes data;
};

class TaggedSink : public DatagramSink {
  public:
    TaggedSink(Ipv4Endpoint local, std::vector<Outgoing>& out) : local_(local), out_(out) {}
    void send(const Ipv4Endpoint& to, const std::uint8_t* data, std::size_t size) override {
        out_.push_back({local_, to, Bytes(data, data + size)});
    }

  private:
    Ipv4Endpoint local_;
    std::vector<Outgoing>& out_;
};

// Media sockets on ports 40000 and up (or none, when `exhausted`).
class FakeMediaSockets : public MediaSockets {
  public:
    explicit FakeMediaSockets(std::vector<Outgoing>& out) : out_(out) {}

    std::optional<Ipv4Endpoint> open(std::uint32_t address, DatagramService& service) override {
        if (exhausted) return std::nullopt;
        const Ipv4Endpoint local{address, nextPort_++};
        open_[keyOf(local)] = {&service, std::make_unique<TaggedSink>(local, out_)};
        return local;
    }
    void close(const Ipv4Endpoint& local) override {
        open_.erase(keyOf(local));
        closed.push_back(local);
    }
    DatagramSink* sink(const Ipv4Endpoint& local) override {
        auto found = open_.find(keyOf(local));
        return found == open_.end() ? nullptr : found->second.sink.get();
    }
    // Hands `data` to the socket on `local` as sent by `from`; false when none is open there.
    bool deliver(const Ipv4Endpoint& local, const Ipv4Endpoint& from, const Bytes& data) {
        auto found = open_.find(keyOf(local));
        if (found == open_.end()) return false;
        Datagram in{data.data(), data.size(), from, local};
        found->second.service->onDatagram(in, *found->second.sink);
        return true;
    }
    std::size_t openCount() const { return open_.size(); }

    bool exhausted = false;
    std::vector<Ipv4Endpoint> closed;

  private:
    struct Entry {
        DatagramService* service = nullptr;
        std::unique_ptr<TaggedSink> sink;
    };
    std::vector<Outgoing>& out_;
    std::map<EndpointKey, Entry> open_;
    std::uint16_t nextPort_ = 40000;
};

class SwitchBench {
  public:
    explicit SwitchBench(const std::vector<std::string>& args = {})
        : config(testConfig(args)), media(outbox) {
        switchService.setSinkLookup([this](const Ipv4Endpoint& local) { return sinkFor(local); });
    }

    // Moves the clock on and runs the timers that became due.
    void advance(std::int64_t ms) {
        nowMs += ms;
        timers.runDue();
    }
    // Every datagram sent to `to` since the last take, oldest first.
    std::vector<Outgoing> take(const Ipv4Endpoint& to) {
        std::vector<Outgoing> taken;
        std::vector<Outgoing> rest;
        for (auto& o : outbox) (o.to == to ? taken : rest).push_back(std::move(o));
        outbox = std::move(rest);
        return taken;
    }
    // The switch's socket on `local`.
    DatagramSink* sinkFor(const Ipv4Endpoint& local) {
        auto& sink = sockets_[keyOf(local)];
        if (!sink) sink = std::make_unique<TaggedSink>(local, outbox);
        return sink.get();
    }
    std::string trace() const { return traceText.str(); }

    OperatorConfig config;
    std::ostringstream traceText;
    OperatorTrace trace_{&traceText};
    std::int64_t nowMs = 1000;
    TimerQueue timers{[this] { return nowMs; }};
    std::vector<Outgoing> outbox;
    FakeMediaSockets media;
    SwitchService switchService{config, trace_};
    CallRouter router{config, switchService, timers, media, trace_};

  private:
    std::map<EndpointKey, std::unique_ptr<TaggedSink>> sockets_;
};

// The candidate wire profile of `config` called `name`; nullopt, and a test failure, when there
// is none.
inline std::optional<WireProfile> wireProfileNamed(const OperatorConfig& config,
                                                   std::string_view name) {
    for (const WireProfile& p : candidateWireProfiles(config))
        if (p.name == name) return p;
    ADD_FAILURE() << "no profile " << name;
    return std::nullopt;
}

// Collects the frames the phone's receive path plays.
struct PlayedFrames : FrameSink {
    void playFrame(std::span<const std::uint8_t> frame) override {
        frames.emplace_back(frame.begin(), frame.end());
    }
    std::vector<Bytes> frames;
};

// Names the cases of a parameterised test by their `name`.
struct CaseName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& c) const {
        return c.param.name;
    }
};

inline std::string textOf(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The value of header `name` in a SIP text ("" when absent), as the switch parses it.
inline std::string headerIn(const std::string& text, std::string_view name) {
    auto message = parseSipDatagram(text);
    if (!message) return "";
    const std::string* value = message->header(name);
    return value ? *value : "";
}

inline bool startsWith(const std::string& text, std::string_view prefix) {
    return text.rfind(prefix, 0) == 0;
}

// A phone on the bench: its SIP address, the switch socket it talks to and its disguise, and
// the dialog values its engine keeps. Every message comes from the phone's own builders.
class FakePhone {
    SwitchBench& bench_;

  public:
    FakePhone(SwitchBench& bench, std::string user, std::uint16_t port,
              std::optional<WireProfile> disguise = std::nullopt,
              std::optional<Ipv4Endpoint> socket = std::nullopt)
        : bench_(bench),
          peer{kLoopback, port},
          switchLocal(socket.value_or(bench.config.switchEndpoint)),
          wire(disguise.value_or(candidateWireProfiles(bench.config).back())),
          mediaPort(static_cast<std::uint16_t>(port + 5000)) {
        identity.switchHost = formatDottedAddress(this->switchLocal.address);
        identity.switchPort = this->switchLocal.port;
        identity.userName = std::move(user);
        identity.callerId = identity.userName;
        identity.localAddress = "127.0.0.1";
        identity.localSipPort = port;
        callCounter = port;  // distinct per phone unless a test wants otherwise
    }

    // The mode-2 text registration: the registrar records the address it came from.
    void registerAtSwitch() {
        send(buildTextRegistration(identity.userName, identity.callerId, "1234", false));
        auto answers = received();
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_TRUE(startsWith(answers[0], "SIP/2.0 200RG2")) << answers[0];
    }

    // As the engine's sendSip: in the phone's disguise, to its switch socket.
    void send(const std::string& text) {
        deliver(bench_.switchService, *bench_.sinkFor(switchLocal), phoneSends(wire, bytesOf(text)),
                switchLocal, peer);
    }

    // What the switch sent this phone since the last look, decoded as the phone does. Every
    // datagram must come from the switch socket the phone talks to.
    std::vector<std::string> received() {
        std::vector<std::string> texts;
        for (const Outgoing& o : bench_.take(peer)) {
            EXPECT_EQ(formatEndpoint(o.from), formatEndpoint(switchLocal));
            texts.push_back(std::string(textUpToNul(textOf(phoneReads(wire, o.data)))));
        }
        return texts;
    }
    // The one text received since the last look ("" and a failure otherwise).
    std::string receivedOne() {
        auto texts = received();
        EXPECT_EQ(texts.size(), 1u) << joined(texts);
        return texts.size() == 1 ? texts[0] : "";
    }
    static std::string joined(const std::vector<std::string>& texts) {
        std::string all;
        for (const auto& t : texts) all += t + "\n----\n";
        return all;
    }

    std::string sessionBody() const {
        std::string body;
        SessionBodyParams params;
        params.localAddress = identity.localAddress;
        params.localMediaPort = mediaPort;
        buildSessionBody(body, params);
        return body;
    }

    // dial(): a new call to `number`, or with `authorization` the retry after a challenge.
    std::string dial(const std::string& number, const std::string& authorization = "",
                     MediaOptionMarkers markers = {}) {
        if (authorization.empty()) ++callCounter;
        ++callCSeq;
        callId = std::to_string(callCounter) + "@127.0.0.1";
        remoteNumber = number;
        inviteCSeq = callCSeq;
        return sendInvite("", authorization, markers);
    }
    // The engine's final-answer steps for a 200, 487 or failure to its INVITE: the dialog
    // values it reads, then the ACK.
    std::string acknowledge(const std::string& response) {
        std::string to;
        copyHeaderValue(response, "To: <sip:", to, 150);
        std::size_t tag = to.find("tag=");
        remoteTag = tag == std::string::npos ? "" : to.substr(tag + 4);
        copyHeaderValue(response, "Record-Route: ", recordRoute, 200);
        FinalResponseAck ack = buildAckForFinalResponse(identity, response, callId, remoteNumber);
        remoteContact = ack.remoteContact;
        send(ack.message);
        return ack.message;
    }
    // A re-INVITE in the current dialog, as the engine sends to hold or resume the call.
    std::string reinvite() {
        ++callCSeq;
        return sendInvite(remoteTag, "", {});
    }
    // An INVITE to `remoteNumber` with the current dialog values and session.
    std::string sendInvite(const std::string& toTag, const std::string& authorization,
                           MediaOptionMarkers markers) {
        const std::string body = sessionBody();  // the parameters only view it
        InviteParams params;
        params.target = remoteNumber;
        params.toTag = toTag;
        params.inviteBranch = inviteBranch;
        params.localTag = localTag;
        params.callId = callId;
        params.callCSeq = callCSeq;
        params.authorizationLine = authorization;
        params.body = body;
        params.markers = markers;
        std::string text = buildInvite(identity, params);
        send(text);
        return text;
    }
    // An offered INVITE as the engine takes it in.
    void takeInvite(const std::string& invite) {
        storedInvite = invite;
        std::string from;
        copyHeaderValue(invite, "From: ", from, 250);
        std::size_t at = from.find("<sip:");
        remoteNumber = std::string(cutAt(from.substr(at + 5), "@:>;"));
        copyHeaderValue(invite, "Call-ID: ", callId, 100);
        copyHeaderValue(invite, "Record-Route: ", recordRoute, 200);
        inviteCSeq = firstNumberIn(invite.substr(invite.find("CSeq:")));
        remoteTag = "999123456";
        localTag = "222123";
    }
    std::string dialogRequest(bool cancel) const {
        DialogParams params;
        params.remoteContact = remoteContact;
        params.remoteNumber = remoteNumber;
        params.localTag = localTag;
        params.remoteTag = remoteTag;
        params.callId = callId;
        params.inviteCSeq = inviteCSeq;
        params.recordRoute = recordRoute;
        params.inviteBranch = inviteBranch;
        return cancel ? buildCancel(identity, params) : buildBye(identity, params);
    }
    std::string bye() {
        std::string text = dialogRequest(false);
        send(text);
        return text;
    }
    std::string cancel() {
        std::string text = dialogRequest(true);
        send(text);
        return text;
    }
    std::string progress() {
        std::string text = buildSessionProgress(storedInvite, remoteTag, sessionBody(), {});
        send(text);
        return text;
    }
    std::string answer() {
        std::string text = buildOk(storedInvite, sessionBody());
        send(text);
        return text;
    }
    std::string reject() {
        std::string text = buildBusyHere(storedInvite, recordRoute);
        send(text);
        return text;
    }
    // The engine's answers to a BYE, CANCEL, NOTIFY or re-INVITE from the switch.
    std::string ok(const std::string& request) {
        std::string text = buildOk(request, sessionBody());
        send(text);
        return text;
    }
    std::string terminated(const std::string& cancel) {
        std::string text = buildRequestTerminated(
            cancel, recordRoute, firstNumberIn(cancel.substr(cancel.find("CSeq:"))));
        send(text);
        return text;
    }

    SipIdentity identity;
    Ipv4Endpoint peer;
    Ipv4Endpoint switchLocal;
    WireProfile wire;
    std::uint16_t mediaPort;
    unsigned long callCounter = 0;
    unsigned long callCSeq = 0;
    unsigned long inviteCSeq = 0;
    std::string callId;
    std::string localTag = "111123";
    std::string remoteTag;
    std::string remoteNumber;
    std::string remoteContact;
    std::string recordRoute;
    std::string inviteBranch = "z9hG4bK4509123";
    std::string storedInvite;
};

// One phone, 1001, registered.
struct OnePhone {
    explicit OnePhone(const std::vector<std::string>& args = {}) : bench(args) {
        a.registerAtSwitch();
    }

    SwitchBench bench;
    FakePhone a{bench, "1001", 1041};
};

// Two registered phones, 1001 calling 1002.
struct TwoPhones {
    explicit TwoPhones(const std::vector<std::string>& args = {}) : bench(args) {
        a.registerAtSwitch();
        b.registerAtSwitch();
    }
    // 1001 dials, 1002 takes the INVITE in and answers 183; returns the INVITE 1002 got.
    std::string ring() {
        a.dial("1002");
        std::string invite = b.receivedOne();
        b.takeInvite(invite);
        b.progress();
        EXPECT_TRUE(startsWith(a.receivedOne(), "SIP/2.0 183 "));
        return invite;
    }
    // ring(), then 1002 answers and 1001 acknowledges; returns the 200 1001 got.
    std::string connect() {
        ring();
        b.answer();
        std::string ok = a.receivedOne();
        EXPECT_TRUE(startsWith(ok, "SIP/2.0 200 OK")) << ok;
        a.acknowledge(ok);
        EXPECT_TRUE(startsWith(b.receivedOne(), "ACK "));
        return ok;
    }

    SwitchBench bench;
    FakePhone a{bench, "1001", 1041};
    FakePhone b{bench, "1002", 1042};
};

}  // namespace talvo::sim::test
