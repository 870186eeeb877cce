/*
 * The peer wire table tries each candidate disguise until the decoded text parses as a balance
 * query. The reply text is then wrapped in that same disguise and sent back from where the query
 * came.
 */
#include "sim/balance_service.h"

#include "services/service_framing.h"
#include "sim/balance_query.h"
#include "sip/operator_code.h"

namespace talvo::sim {
std::string balanceReplyText(const AccountSpec& account) {
    return "Balance: " + account.balance + " USD";
}

BalanceService::BalanceService(const OperatorConfig& config, OperatorTrace& trace)
    : config_(config), trace_(trace), wire_(candidateWireProfiles(config)) {}

void BalanceService::onDatagram(const Datagram& in, DatagramSink& reply) {
    Bytes text;
    const WireProfile* wire = wire_.decode(
        in.from, in.data, in.size,
        [](const Bytes& t) { return parseBalanceQuery(t.data(), t.size()).has_value(); }, text);
    if (!wire) {
        trace_.received(name(), in, "undecoded", describeBytes(in.data, in.size));
        return;
    }
    auto query = parseBalanceQuery(text.data(), text.size());
    // decode returns a profile only for text that parses as a query, so the length field is
    // present and query has a value. The trace lists attributes only up to the frame's end,
    // leaving out the suffix and padding.
    const std::size_t frameEnd = kFrameHeaderSize + readBe16(text.data() + 2);
    trace_.received(name(), in, traceForm(*wire),
                    "query 0x0201\n" + describeAttributes(text.data(), frameEnd, kFrameHeaderSize));
    const AccountSpec* account = findAccount(config_, query->user);
    if (!account || query->operatorCode != kOperatorCode) return;
    const std::string answer = balanceReplyText(*account);
    Bytes datagram;
    wrapWith(*wire, reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size(), datagram);
    trace_.sent(name(), in.local, in.from, datagram.size(), traceForm(*wire), describeText(answer));
    reply.send(in.from, datagram.data(), datagram.size());
}

}  // namespace talvo::sim
