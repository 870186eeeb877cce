#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "platform/ipv4.h"

namespace talvo {

// The directory requests this phone sent and has not yet had answered. A directory server
// answers from the address and port a request went to, in that request's header form, with a
// header of its own as the key: so an answer is taken only from the server of a still-open
// request, only if it is at least that request's header long, and only once per request. A
// request is open for kAnswerWindowMs after it went out; an answer from anywhere else, a
// second answer to one request, or one that comes after the window is dropped.
class DirectoryTransactions {
  public:
    static constexpr std::size_t kKept = 16;  // the oldest open request is forgotten first
    static constexpr long kAnswerWindowMs = 4000;

    // A request in header form `mode` (1 or 2) went to `server` at `nowMs`.
    void sent(const Ipv4Endpoint& server, int mode, long nowMs);
    // The header form of the request that `length` bytes from `server` answer at `nowMs` (the
    // oldest open one of that server), which is then closed; nullopt when they answer none.
    std::optional<int> answered(const Ipv4Endpoint& server, std::size_t length, long nowMs);
    void clear() { open_ = {}; }

  private:
    struct Open {
        bool used = false;
        Ipv4Endpoint server{};
        int mode = 0;
        long sentAtMs = 0;
    };

    std::array<Open, kKept> open_{};
    std::size_t next_ = 0;
};

}  // namespace talvo
