#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/ipv4.h"

namespace talvo::sim {

// Where each registered user can be reached: the phone's address and port and the switch
// socket it talks to (calls to the user leave from there).
struct Registration {
    std::string user;
    Ipv4Endpoint peer;
    Ipv4Endpoint local;
    bool textMode = false;  // registered with the mode-2 text registration
    unsigned expires = 0;   // seconds granted to a SIP registration
};

class RegistrationTable {
  public:
    // Replaces the user's previous registration.
    void record(const Registration& registration);
    void remove(std::string_view user);
    const Registration* find(std::string_view user) const;
    std::size_t size() const { return byUser_.size(); }

  private:
    std::map<std::string, Registration, std::less<>> byUser_;
};

}  // namespace talvo::sim
