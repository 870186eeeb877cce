/*
 * Answers the phone's service-directory requests and describes directory datagrams for the trace.
 * The candidate wire profiles and the answer attributes are built once, at construction.
 * onDatagram classifies each request, traces it, and keys an answer with a header the length of
 * the request's header. That header is either copied from the request or drawn from the service's
 * own generator. The answer is sent raw to the sender, from the receiving socket.
 */
#include "sim/directory_service.h"

#include <algorithm>
#include <string>

#include "engine/directory_request.h"
#include "sim/directory_request_form.h"

namespace talvo::sim {
namespace {

std::string formText(const DirectoryRequestForm& form) {
    std::string text = "mode " + std::to_string(form.mode);
    if (form.wire) text += ", wire " + form.wire->name;
    return text;
}

}  // namespace

std::string describeDirectoryDatagram(const Bytes& datagram, std::size_t headerLength,
                                      std::size_t attributesEnd) {
    // Clamped so that a datagram shorter than its header is described without reading past its
    // end.
    const std::size_t header = std::min(headerLength, datagram.size());
    std::string text = "header " + describeBytes(datagram.data(), header);
    if (datagram.size() <= headerLength) return text;
    Bytes plain = datagram;
    scramble(plain.data(), plain.size(), headerLength);
    // Keeps the attribute window between the header end and the datagram end, whatever
    // attributesEnd the caller passes. For answers, the whole datagram length is passed.
    const std::size_t end = std::clamp(attributesEnd, header, plain.size());
    text += describeAttributes(plain.data(), end, headerLength);
    // For example, a 40-byte request whose attributes end at 32 reports +8 bytes of filler.
    if (end < plain.size()) text += "+" + std::to_string(plain.size() - end) + " bytes of filler\n";
    return text;
}

DirectoryService::DirectoryService(const OperatorConfig& config, OperatorTrace& trace)
    : config_(config),
      trace_(trace),
      profiles_(candidateWireProfiles(config)),
      attributes_(directoryAnswerAttributes(config)),
      random_(std::random_device{}()) {}

void DirectoryService::onDatagram(const Datagram& in, DatagramSink& reply) {
    DirectoryRequestForm form = classifyDirectoryRequest(in.data, in.size, profiles_);
    const std::size_t headerLength = form.mode == 1 ? kMode1HeaderSize : kMode2HeaderSize;
    if (trace_.enabled())
        trace_.received(name(), in, formText(form),
                        describeDirectoryDatagram(form.request, headerLength, form.attributesEnd));
    // The trace above still records requests that go unanswered because the service is silent or
    // the request is too short to key an answer.
    if (config_.options.silentDirectory || form.request.size() < headerLength) return;
    // The answer's key is a header of its own unless told to echo the request's: a phone may
    // rely on the header form and the address, not on the header's bytes.
    std::uint8_t header[kMode1HeaderSize];
    if (config_.options.echoDirectoryHeader)
        std::copy(form.request.begin(), form.request.begin() + headerLength, header);
    else
        for (std::size_t i = 0; i < headerLength; ++i)
            header[i] = static_cast<std::uint8_t>(random_());
    Bytes answer = buildDirectoryAnswer(attributes_, header, headerLength);
    if (trace_.enabled())
        trace_.sent(name(), in.local, in.from, answer.size(), "mode " + std::to_string(form.mode),
                    describeDirectoryDatagram(answer, headerLength, answer.size()));
    // form.wire serves only the trace; the answer goes back without any wire transform, even when
    // the request came through one.
    reply.send(in.from, answer.data(), answer.size());
}

}  // namespace talvo::sim
