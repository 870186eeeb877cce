/*
 * Builds where a request inside a record-routed dialog goes, from the Record-Route values of a
 * received message. eachRecordRoute searches the message case-insensitively and hands each
 * nonempty value to a visitor, and the two collectors join the values in header order or in
 * reverse. routeWithinDialog uses findFirstRoute and isStrictRouter to choose between loose and
 * strict routing. freshBranch draws on one process-wide atomic counter.
 */
#include "sip/dialog_route.h"

#include <atomic>
#include <random>

#include "platform/text_search.h"

namespace talvo {
namespace {

constexpr std::string_view kRecordRoute = "Record-Route: ";
constexpr std::size_t kRecordRouteLimit = 200;

// Drops one trailing '>' and adds "sip:" unless it is already there in any case, so "1002@h>"
// becomes "sip:1002@h".
std::string withScheme(std::string_view uri) {
    if (!uri.empty() && uri.back() == '>') uri.remove_suffix(1);
    if (startsWithNoCase(uri, "sip:")) return std::string(uri);
    return "sip:" + std::string(uri);
}

template <typename Visit>
void eachRecordRoute(std::string_view message, Visit visit) {
    std::size_t from = 0;
    while (from < message.size()) {
        std::size_t at = containsNoCase(message.substr(from), kRecordRoute);
        if (at == kNotFound) break;
        std::string value;
        copyHeaderValue(message.substr(from + at), kRecordRoute, value, kRecordRouteLimit);
        // The search resumes just past this header's name, so the next search finds the following
        // Record-Route line and not this one again.
        from += at + kRecordRoute.size();
        if (!value.empty()) visit(value);
    }
}

}  // namespace

bool findFirstRoute(std::string_view routeSet, FirstRoute& first) {
    std::size_t open = routeSet.find('<');
    // A comma before the first '<' means the first entry is not bracketed.
    if (open == std::string_view::npos || routeSet.find(',') < open) return false;
    std::size_t close = routeSet.find('>', open);
    if (close == std::string_view::npos) return false;
    first.uri = routeSet.substr(open + 1, close - open - 1);
    std::size_t comma = routeSet.find(',', close);
    first.entryEnd = comma == std::string_view::npos ? routeSet.size() : comma + 1;
    return true;
}

bool isStrictRouter(std::string_view uri) {
    return containsNoCase(uri, ";lr") == kNotFound;
}

DialogRoute routeWithinDialog(std::string_view remoteTarget, std::string_view routeSet) {
    DialogRoute route;
    FirstRoute first;
    if (findFirstRoute(routeSet, first) && isStrictRouter(first.uri)) {
        route.requestUri = std::string(first.uri);
        // The entries after the strict router keep their order, and spaces left after its comma
        // are dropped.
        std::string_view rest = routeSet.substr(first.entryEnd);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        route.route = std::string(rest);
        // For example, the set "<sip:p1>, <sip:p2;lr>" with target "1002@h" gives request URI
        // "sip:p1" and Route "<sip:p2;lr>, <sip:1002@h>".
        route.route.append(rest.empty() ? "<" : ", <").append(withScheme(remoteTarget));
        route.route.append(">");
        return route;
    }
    // With a loose router first, or an empty or unbracketed set, the whole set passes through
    // unchanged.
    route.requestUri = withScheme(remoteTarget);
    route.route = std::string(routeSet);
    return route;
}

std::string recordRoutesTopDown(std::string_view message) {
    std::string routes;
    eachRecordRoute(message, [&](const std::string& value) {
        routes = routes.empty() ? value : routes + ", " + value;
    });
    return routes;
}

std::string recordRoutesBottomUp(std::string_view message) {
    std::string routes;
    eachRecordRoute(message, [&](const std::string& value) {
        routes = routes.empty() ? value : value + ", " + routes;
    });
    return routes;
}

std::string freshBranch(std::string_view prefix) {
    // Unique within the process (the counter) and unlikely to repeat across runs and phones
    // on one address (the random start).
    static std::atomic<unsigned long> next{std::random_device{}() % 1000000000UL};
    std::string branch(prefix);
    // The counter modulo 10^9 plus 10^9 always gives ten digits, so the branches of one prefix
    // share a length.
    appendNumber(branch, next.fetch_add(1) % 1000000000UL + 1000000000UL);
    return branch;
}

}  // namespace talvo
