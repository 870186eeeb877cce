#pragma once

#include <string>
#include <string_view>

// Where a request within a record-routed dialog goes (RFC 3261 section 12.2.1.1): with a loose
// router first in the route set, to the remote target with the whole set as Route; with a
// strict router first, to that router, the rest of the set and then the remote target as
// Route. A dialog that no proxy record-routed keeps the phone's own request forms, which go
// to the switch by number.
namespace talvo {

struct DialogRoute {
    std::string requestUri;  // with the scheme, e.g. "sip:1002@192.0.2.7:5062"
    std::string route;       // the Route header's value; empty when the set is empty
};

// The route set's first entry: the URI between its angle brackets and where the entry ends
// (past its comma, or the end of the set). False when the set does not start with a
// bracketed URI.
struct FirstRoute {
    std::string_view uri;
    std::size_t entryEnd = 0;
};
bool findFirstRoute(std::string_view routeSet, FirstRoute& first);

// A route entry without ";lr" names a strict router.
bool isStrictRouter(std::string_view uri);

// `remoteTarget` is a URI with or without "sip:" (a closing ">" is dropped); `routeSet` the
// route set's entries separated by commas, first hop first.
DialogRoute routeWithinDialog(std::string_view remoteTarget, std::string_view routeSet);

// The Record-Route values of `message` from the top down, separated by ", " (a callee's route
// set), or bottom up (a caller's); each value is read up to 200 characters.
std::string recordRoutesTopDown(std::string_view message);
std::string recordRoutesBottomUp(std::string_view message);

// A branch of a new transaction: `prefix`, then digits no earlier branch of this process had.
std::string freshBranch(std::string_view prefix);

}  // namespace talvo
