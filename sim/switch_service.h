#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/datagram_service.h"
#include "sim/directory_answer.h"
#include "sim/operator_config.h"
#include "sim/operator_trace.h"
#include "sim/peer_wire_table.h"
#include "sim/registrar.h"
#include "sim/sip_datagram.h"

namespace talvo::sim {

// The switch, on every socket of it: un-wraps each datagram in the disguise its sender uses,
// hands text registrations to the registrar and SIP requests to the handler of their method,
// and answers in the same disguise from the same socket. Datagrams that do not read as SIP or
// as a text registration under any disguise are dropped unanswered.
class SwitchService : public DatagramService {
  public:
    // One received datagram: who sent it, to which socket, in which disguise.
    struct Exchange {
        const Datagram& in;
        const WireProfile& wire;
        DatagramSink& sink;
    };
    using RequestHandler = std::function<void(const SipDatagram& request, const Exchange&)>;
    using ResponseHandler = std::function<void(const SipDatagram& response, const Exchange&)>;
    // The socket of the switch bound on an endpoint, to send from; nullptr when none is.
    using SinkLookup = std::function<DatagramSink*(const Ipv4Endpoint& local)>;

    SwitchService(const OperatorConfig& config, OperatorTrace& trace);

    std::string_view name() const override { return "switch"; }
    void onDatagram(const Datagram& in, DatagramSink& reply) override;

    // Sets the handler of one request method (REGISTER and OPTIONS have theirs from the
    // start); requests of methods without a handler are ignored.
    void handleRequests(const std::string& method, RequestHandler handler);
    // Receives every SIP response the switch gets; none is needed for registration.
    void handleResponses(ResponseHandler handler) { responseHandler_ = std::move(handler); }

    // Sends `text` to the exchange's sender in its disguise, and traces it. False when the
    // disguise cannot carry the text.
    bool answer(const Exchange& exchange, std::string_view text);

    // Where sendTo() finds the switch's sockets.
    void setSinkLookup(SinkLookup lookup) { sinks_ = std::move(lookup); }
    // Sends `text` to `peer` from the switch socket `local`, in the disguise `peer` last used
    // (the announced one, or plain text, for a peer never heard). False when there is no such
    // socket or the disguise cannot carry the text.
    bool sendTo(const Ipv4Endpoint& peer, const Ipv4Endpoint& local, std::string_view text);
    // The disguise sendTo() uses for `peer`.
    const WireProfile& wireFor(const Ipv4Endpoint& peer) const;

    Registrar& registrar() { return registrar_; }
    // The CSeq number of the latest REGISTER from `peer`; 0 when none came.
    unsigned long lastRegisterCSeq(const Ipv4Endpoint& peer) const;

  private:
    void onTextRegistration(const Bytes& text, const Exchange& exchange);
    void onSip(const SipDatagram& message, const Exchange& exchange);
    void relayDirectoryAnswer(const Exchange& exchange);
    bool send(const Exchange& exchange, const Bytes& text, const std::string& description);
    bool sendWith(const WireProfile& wire, const Ipv4Endpoint& local, const Ipv4Endpoint& to,
                  DatagramSink& sink, const Bytes& text, const std::string& description);

    const OperatorConfig& config_;
    OperatorTrace& trace_;
    PeerWireTable wire_;
    Registrar registrar_;
    std::vector<DirectoryAttribute> relayAttributes_;
    std::map<std::string, RequestHandler> requestHandlers_;
    std::map<std::pair<std::uint32_t, std::uint16_t>, unsigned long> registerCSeqs_;
    ResponseHandler responseHandler_;
    SinkLookup sinks_;
};

}  // namespace talvo::sim
