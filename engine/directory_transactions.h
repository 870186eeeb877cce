#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/ipv4.h"

namespace talvo {

// The directory requests this phone sent and has not yet had answered. An answer is taken only
// from the server its request went to and only with that request's transaction identifier:
// bytes 4 to 19 of the 20-byte header, or the whole 4-byte header. An answer that matches
// nothing (a forgery, a replay, an answer already taken) is dropped.
class DirectoryTransactions {
  public:
    static constexpr std::size_t kKept = 16;  // the oldest open request is forgotten first

    void sent(const Ipv4Endpoint& server, const std::uint8_t* request, std::size_t length,
              int mode);
    // True, and the request is closed, when `answer` answers an open request.
    bool answered(const Ipv4Endpoint& server, const std::uint8_t* answer, std::size_t length,
                  int mode);
    void clear() { open_ = {}; }

  private:
    struct Open {
        bool used = false;
        Ipv4Endpoint server{};
        int mode = 0;
        std::array<std::uint8_t, 16> id{};
    };
    static bool readId(const std::uint8_t* bytes, std::size_t length, int mode,
                       std::array<std::uint8_t, 16>& id);

    std::array<Open, kKept> open_{};
    std::size_t next_ = 0;
};

}  // namespace talvo
