/*
 * Runs the switch's signalling socket: each datagram is unwrapped with a wire profile whose
 * decoding reads as a text registration or a SIP message. Text registrations go to the registrar,
 * SIP requests to the handler registered for their method, and responses to the single response
 * handler. Answers go back wrapped in the same profile through the sink the request came in on,
 * while sendTo reaches a peer with the profile learned for it. The constructor installs REGISTER
 * and OPTIONS handlers; requests of other methods are dropped unless handleRequests adds one.
 */
#include "sim/switch_service.h"

#include "engine/directory_request.h"
#include "platform/win_rand.h"
#include "sim/directory_service.h"
#include "sim/sip_answer.h"
#include "sim/sip_text_edit.h"
#include "sim/text_registration.h"

namespace talvo::sim {
namespace {

constexpr std::string_view kRelayMarker = "STUN2=";
// Headers tried for a relayed answer before giving up: the additive form cannot carry a
// 0xFF byte, and which bytes scramble to 0xFF depends on the header.
constexpr int kRelayHeaderTries = 64;

// The acceptance test handed to wire decoding: a candidate that reads as neither form is refused.
bool readsAsSwitchText(const Bytes& text) {
    return startsAsTextRegistration(text.data(), text.size()) ||
           parseSipDatagram(text.data(), text.size()).has_value();
}

// The lines the registration was read from, without what followed them.
std::string registrationText(const TextRegistration& r) {
    // Rebuilt in the order REG2U, C, P, O, PCD only to measure how many decoded bytes the
    // registration used.
    std::string text = "REG2U=" + r.user + "\r\n";
    if (r.callerId) text += "C=" + *r.callerId + "\r\n";
    if (r.pin) text += "P=" + *r.pin + "\r\n";
    if (r.operatorCode) text += "O=" + *r.operatorCode + "\r\n";
    if (r.clientTag) text += "PCD\r\n";
    return text;
}

std::string describeRegistration(std::string_view lines, std::size_t trailing) {
    std::string text = describeText(lines);
    if (trailing > 0) text += "+" + std::to_string(trailing) + " bytes after the last line\n";
    return text;
}

std::string describeMessage(const SipDatagram& message) {
    std::string text = describeText(message.text);
    if (!message.trailing.empty())
        text += "+" + std::to_string(message.trailing.size()) + " bytes after the message\n";
    return text;
}

}  // namespace

SwitchService::SwitchService(const OperatorConfig& config, OperatorTrace& trace)
    : config_(config),
      trace_(trace),
      wire_(candidateWireProfiles(config)),
      registrar_(config),
      relayAttributes_(directoryAnswerAttributes(config)) {
    handleRequests("REGISTER", [this](const SipDatagram& request, const Exchange& exchange) {
        // Recorded per address and port before the silent-switch check, so lastRegisterCSeq still
        // sees REGISTERs the switch leaves unanswered.
        registerCSeqs_[{exchange.in.from.address, exchange.in.from.port}] = cseqOf(request).number;
        if (config_.options.silentSwitch) return;
        answer(exchange, registrar_.answerRegister(request, exchange.in.from, exchange.in.local));
    });
    handleRequests("OPTIONS", [this](const SipDatagram& request, const Exchange& exchange) {
        // OPTIONS is always answered 200, even by a silent switch.
        answer(exchange, buildSipAnswer(request, 200, "OK", {}, toTagFor(request)));
    });
}

unsigned long SwitchService::lastRegisterCSeq(const Ipv4Endpoint& peer) const {
    auto found = registerCSeqs_.find({peer.address, peer.port});
    return found == registerCSeqs_.end() ? 0 : found->second;
}

void SwitchService::handleRequests(const std::string& method, RequestHandler handler) {
    // A second handler for the same method replaces the first.
    requestHandlers_[method] = std::move(handler);
}

void SwitchService::onDatagram(const Datagram& in, DatagramSink& reply) {
    Bytes text;
    const WireProfile* wire = wire_.decode(in.from, in.data, in.size, readsAsSwitchText, text);
    if (!wire) {
        trace_.received(name(), in, "undecoded", describeBytes(in.data, in.size));
        return;
    }
    const Exchange exchange{in, *wire, reply};
    if (startsAsTextRegistration(text.data(), text.size())) {
        onTextRegistration(text, exchange);
        return;
    }
    // This text passed readsAsSwitchText during decoding and registrations returned above, so the
    // parse is relied on to succeed here.
    auto message = parseSipDatagram(text.data(), text.size());
    if (trace_.enabled()) trace_.received(name(), in, traceForm(*wire), describeMessage(*message));
    onSip(*message, exchange);
}

void SwitchService::onSip(const SipDatagram& message, const Exchange& exchange) {
    if (!message.isRequest()) {
        if (responseHandler_) responseHandler_(message, exchange);
        return;
    }
    auto handler = requestHandlers_.find(message.method);
    if (handler != requestHandlers_.end()) handler->second(message, exchange);
}

void SwitchService::onTextRegistration(const Bytes& text, const Exchange& exchange) {
    auto registration = parseTextRegistration(text.data(), text.size());
    if (!registration) {
        trace_.received(name(), exchange.in, traceForm(exchange.wire) + ", incomplete registration",
                        describeBytes(text.data(), text.size()));
        return;
    }
    const std::string lines = registrationText(*registration);
    // The min keeps the trailing count from wrapping when the rebuilt lines are longer than the
    // decoded text.
    const std::size_t used = std::min(lines.size(), text.size());
    trace_.received(name(), exchange.in, traceForm(exchange.wire),
                    describeRegistration(lines, text.size() - used));
    if (config_.options.silentSwitch) return;
    auto result =
        registrar_.answerTextRegistration(*registration, exchange.in.from, exchange.in.local);
    answer(exchange, result.text);
    // The directory answer follows only an accepted registration and only after the registration
    // answer has been sent.
    if (result.accepted && config_.options.relayDirectory) relayDirectoryAnswer(exchange);
}

bool SwitchService::answer(const Exchange& exchange, std::string_view text) {
    return send(exchange, Bytes(text.begin(), text.end()),
                trace_.enabled() ? describeText(text) : std::string());
}

bool SwitchService::send(const Exchange& exchange, const Bytes& text,
                         const std::string& description) {
    return sendWith(exchange.wire, exchange.in.local, exchange.in.from, exchange.sink, text,
                    description);
}

bool SwitchService::sendWith(const WireProfile& wire, const Ipv4Endpoint& local,
                             const Ipv4Endpoint& to, DatagramSink& sink, const Bytes& text,
                             const std::string& description) {
    Bytes datagram;
    // Nothing is traced or sent when the profile cannot wrap the text, and false lets the caller
    // retry with other bytes.
    if (!wrapWith(wire, text.data(), text.size(), datagram)) return false;
    trace_.sent(name(), local, to, datagram.size(), traceForm(wire), description);
    sink.send(to, datagram.data(), datagram.size());
    return true;
}

const WireProfile& SwitchService::wireFor(const Ipv4Endpoint& peer) const {
    // The profile learned for this peer, else announcedProfile's pick, else the last candidate
    // profile.
    if (const WireProfile* known = wire_.profileOf(peer)) return *known;
    if (const WireProfile* announced = announcedProfile(wire_.profiles())) return *announced;
    return wire_.profiles().back();
}

bool SwitchService::sendTo(const Ipv4Endpoint& peer, const Ipv4Endpoint& local,
                           std::string_view text) {
    // Switch-originated requests have no incoming exchange, so the sink is found by the local
    // socket; without one the send is only noted.
    DatagramSink* sink = sinks_ ? sinks_(local) : nullptr;
    if (!sink) {
        trace_.note("switch: no socket on " + formatEndpoint(local) + " to reach " +
                    formatEndpoint(peer));
        return false;
    }
    return sendWith(wireFor(peer), local, peer, *sink, Bytes(text.begin(), text.end()),
                    trace_.enabled() ? describeText(text) : std::string());
}

void SwitchService::relayDirectoryAnswer(const Exchange& exchange) {
    // Each try draws a fresh random mode-2 header, since wrapping fails for some header bytes;
    // after 64 failed tries nothing is relayed.
    for (int attempt = 0; attempt < kRelayHeaderTries; ++attempt) {
        std::uint8_t header[kMode2HeaderSize];
        for (std::uint8_t& byte : header) byte = static_cast<std::uint8_t>(rand15() & 0xff);
        Bytes answer = buildDirectoryAnswer(relayAttributes_, header, sizeof header);
        // The relayed text is the marker followed by the directory answer's bytes, wrapped like
        // any switch answer.
        Bytes text(kRelayMarker.begin(), kRelayMarker.end());
        text.insert(text.end(), answer.begin(), answer.end());
        std::string description;
        if (trace_.enabled())
            description = "STUN2= relayed directory answer, mode 2\n" +
                          describeDirectoryDatagram(answer, kMode2HeaderSize, answer.size());
        if (send(exchange, text, description)) return;
    }
}

}  // namespace talvo::sim
