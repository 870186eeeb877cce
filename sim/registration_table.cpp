/*
 * Keeps at most one registration per user name; the std::less<> comparator lets find and remove
 * take a string_view without building a std::string key.
 */
#include "sim/registration_table.h"

namespace talvo::sim {

void RegistrationTable::record(const Registration& registration) {
    byUser_[registration.user] = registration;
}

void RegistrationTable::remove(std::string_view user) {
    auto found = byUser_.find(user);
    if (found != byUser_.end()) byUser_.erase(found);
}

const Registration* RegistrationTable::find(std::string_view user) const {
    auto found = byUser_.find(user);
    return found == byUser_.end() ? nullptr : &found->second;
}

}  // namespace talvo::sim
