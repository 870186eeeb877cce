#pragma once

#include <string>

namespace talvo {

// A contact's four texts as the phone book shows them.
struct Contact {
    std::string name;
    std::string business;
    std::string home;
    std::string mobile;

    bool operator==(const Contact&) const = default;
};

// The three numbers in the order of the record and of a number that has no type.
enum class ContactNumber { Business = 0, Home = 1, Mobile = 2 };

inline std::string& numberOf(Contact& contact, ContactNumber which) {
    switch (which) {
        case ContactNumber::Business:
            return contact.business;
        case ContactNumber::Home:
            return contact.home;
        case ContactNumber::Mobile:
            break;
    }
    return contact.mobile;
}

inline const std::string& numberOf(const Contact& contact, ContactNumber which) {
    return numberOf(const_cast<Contact&>(contact), which);
}

}  // namespace talvo
