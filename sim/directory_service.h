#pragma once

#include <random>
#include <vector>

#include "sim/datagram_service.h"
#include "sim/directory_answer.h"
#include "sim/operator_config.h"
#include "sim/operator_trace.h"
#include "sim/wire_profile.h"

namespace talvo::sim {

// One service directory server (every socket of it): answers each request in the request's
// own header form, keyed with a random header of its own (or the request's, when told to
// echo it), with the configured attributes, from the socket the request came to.
class DirectoryService : public DatagramService {
  public:
    DirectoryService(const OperatorConfig& config, OperatorTrace& trace);

    std::string_view name() const override { return "directory"; }
    void onDatagram(const Datagram& in, DatagramSink& reply) override;

  private:
    const OperatorConfig& config_;
    OperatorTrace& trace_;
    std::vector<WireProfile> profiles_;
    std::vector<DirectoryAttribute> attributes_;
    std::mt19937 random_;
};

// Header and attributes of a directory datagram whose first `headerLength` bytes are the key,
// for the trace; attributes are read only up to `attributesEnd`.
std::string describeDirectoryDatagram(const Bytes& datagram, std::size_t headerLength,
                                      std::size_t attributesEnd);

}  // namespace talvo::sim
