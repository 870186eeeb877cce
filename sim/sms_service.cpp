/*
 * Serves SMS requests: onDatagram decodes with the peer's candidate wire profiles, accepting a
 * decoding only when it reads as a 0x0101 request, counts identical requests, and by the operator
 * options drops early tries, stays silent, or sends a plain result at once or later from a timer.
 */
#include "sim/sms_service.h"

#include <algorithm>

#include "services/service_framing.h"

namespace talvo::sim {
namespace {

constexpr std::uint16_t kRequest = 0x0101;

struct SmsRequest {
    std::string user;
    std::string number;
    std::string text;
};

// Later attributes of one type overwrite earlier ones; a request counts only when it names a
// recipient (0x0102), while user and text may stay empty.
bool readRequest(const Bytes& bytes, SmsRequest& request) {
    auto header = readFrameHeader(bytes.data(), bytes.size());
    if (!header || header->type != kRequest) return false;
    AttributeReader reader(bytes.data(), bytes.size(), kFrameHeaderSize);
    bool numbered = false;
    while (auto a = reader.next()) {
        std::string value(reinterpret_cast<const char*>(a->value), a->length);
        if (a->type == 0x0105) request.user = value;
        if (a->type == 0x0102) {
            request.number = value;
            numbered = true;
        }
        if (a->type == 0x0103) request.text = value;
    }
    return numbered;
}

}  // namespace

SmsService::SmsService(const OperatorConfig& config, OperatorTrace& trace, TimerQueue& timers)
    : config_(config), trace_(trace), timers_(timers), wire_(candidateWireProfiles(config)) {}

void SmsService::onDatagram(const Datagram& in, DatagramSink& reply) {
    Bytes text;
    SmsRequest request;
    const WireProfile* wire = wire_.decode(
        in.from, in.data, in.size,
        [](const Bytes& t) {
            SmsRequest r;
            return readRequest(t, r);
        },
        text);
    if (!wire || !readRequest(text, request)) {
        trace_.received(name(), in, "undecoded", describeBytes(in.data, in.size));
        return;
    }
    // The frame's length field (bytes 2 and 3) plus its header, capped at the decoded size, so the
    // trace leaves out what followed the frame.
    const std::size_t frameEnd =
        std::min(text.size(), kFrameHeaderSize + readBe16(text.data() + 2));
    trace_.received(
        name(), in, traceForm(*wire),
        "request 0x0101\n" + describeAttributes(text.data(), frameEnd, kFrameHeaderSize));
    const OperatorOptions& o = config_.options;
    // Each identical user, recipient and text bumps one counter; with smsIgnoredTries 2, tries 1
    // and 2 are dropped and the third is answered. Counting happens even when no answer is
    // configured.
    unsigned seen = ++tries_[request.user + '\n' + request.number + '\n' + request.text];
    if (seen <= o.smsIgnoredTries) {
        trace_.note("sms: try " + std::to_string(seen) + " for " + request.number + " ignored");
        return;
    }
    if (o.smsResultCode == 0) return;
    Bytes result;
    appendBe16(result, o.smsResultCode);
    appendAttribute(result, 0x0102, request.number);
    const Ipv4Endpoint local = in.local;
    const Ipv4Endpoint to = in.from;
    auto send = [this, local, to, result](DatagramSink& sink) {
        trace_.sent(name(), local, to, result.size(), "plain",
                    (result[1] == 0x01 ? "result 0x0401 sent\n" : "result 0x0402 failed\n") +
                        describeAttributes(result.data(), result.size(), 2));
        sink.send(to, result.data(), result.size());
    };
    if (o.smsDelayMs == 0) {
        send(reply);
        return;
    }
    // A delayed answer finds its sink by the receiving socket when the timer fires, and is dropped
    // when no lookup is set or it finds none.
    timers_.after(o.smsDelayMs, [this, local, send] {
        if (DatagramSink* sink = sinks_ ? sinks_(local) : nullptr) send(*sink);
    });
}

}  // namespace talvo::sim
