#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "sim/datagram_service.h"

// The --trace output: one block per datagram received or sent, a header line such as
//   >> directory 127.0.0.2:3478 from 127.0.0.1:1041 (55 bytes, mode 1)
//   << switch 127.0.0.1:75 to 127.0.0.1:1041 (412 bytes, wire first-run)
// then the decoded content indented by two blanks, then an empty line. Decisions of the
// switch show as notes, one line and an empty line each, such as
//   route: INVITE 1001 -> 1002 (127.0.0.1:1042)
namespace talvo::sim {

class OperatorTrace {
  public:
    explicit OperatorTrace(std::ostream* out = nullptr) : out_(out) {}

    bool enabled() const { return out_ != nullptr; }
    // `body` holds lines separated by '\n'.
    void received(std::string_view service, const Datagram& in, std::string_view form,
                  const std::string& body);
    void sent(std::string_view service, const Ipv4Endpoint& local, const Ipv4Endpoint& to,
              std::size_t size, std::string_view form, const std::string& body);
    void note(std::string_view line);
    // A message on a TCP connection: ">> service LOCAL from PEER" or "<< service LOCAL to
    // PEER". Safe from several threads.
    void stream(std::string_view service, bool received, const Ipv4Endpoint& local,
                const Ipv4Endpoint& peer, std::size_t size, std::string_view form,
                const std::string& body);

  private:
    void block(const std::string& header, const std::string& body);

    std::ostream* out_;
    std::mutex mutex_;  // the top-up server's connections trace from their own threads
};

// A received or built text, one line per CR LF line, other control bytes escaped as \xNN.
std::string describeText(std::string_view text);
// The attributes from `offset` on, one line each: type, length and value (a text, an
// endpoint, a number or hexadecimal bytes, by type). Never reads past `n`.
std::string describeAttributes(const std::uint8_t* data, std::size_t n, std::size_t offset);
// The first bytes in hexadecimal, for datagrams that could not be decoded.
std::string describeBytes(const std::uint8_t* data, std::size_t n);

}  // namespace talvo::sim
