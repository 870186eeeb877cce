/*
 * Parses the --impair text into a plan and rolls each datagram's fate. The parser checks every
 * part and writes the plan out only when all of them pass. decide draws from a generator for its
 * direction and service, created on first use, so each stream of fates depends only on the seed
 * and on how many datagrams that stream has seen.
 */
#include "sim/network_impairment.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace talvo::sim {
namespace {

bool fail(std::string& error, const std::string& text) {
    error = text;
    return false;
}

// A trailing "%" divides by 100, so "20%" and "0.2" both give 0.2; the whole text must be consumed
// and the result must lie in 0..1, which refuses "150%" and NaN as well.
bool parseShare(std::string text, double& out) {
    bool percent = !text.empty() && text.back() == '%';
    if (percent) text.pop_back();
    if (text.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return false;
    if (percent) v /= 100;
    if (!(v >= 0 && v <= 1)) return false;
    out = v;
    return true;
}

// from_chars refuses signs and blanks; a leftover character or a value above max fails, so
// "jitter=10001" is refused.
template <typename Number>
bool parseWhole(const std::string& text, Number max, Number& out) {
    Number v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v > max)
        return false;
    out = v;
    return true;
}

}  // namespace

bool parseImpairment(const std::string& text, ImpairmentPlan& out, std::string& error) {
    const std::string usage =
        "--impair wants loss=P,jitter=MS,dup=P,reorder=P,seed=N (P from 0 to 1 or a "
        "percentage, MS up to 10000)";
    ImpairmentPlan plan;
    std::stringstream parts(text);
    std::string part;
    bool any = false;
    while (std::getline(parts, part, ',')) {
        auto equals = part.find('=');
        if (equals == std::string::npos) return fail(error, usage);
        std::string name = part.substr(0, equals), value = part.substr(equals + 1);
        bool ok = false;
        if (name == "loss") {
            ok = parseShare(value, plan.loss);
        } else if (name == "dup") {
            ok = parseShare(value, plan.duplicate);
        } else if (name == "reorder") {
            ok = parseShare(value, plan.reorder);
        } else if (name == "jitter") {
            ok = parseWhole(value, 10000u, plan.jitterMs);
        } else if (name == "seed") {
            ok = parseWhole(value, ~std::uint64_t{0}, plan.seed);
        }
        // An unknown name leaves ok false and fails like a bad value; a name given twice keeps its
        // last value.
        if (!ok) return fail(error, usage);
        any = true;
    }
    // An empty text yields no parts and is refused too.
    if (!any) return fail(error, usage);
    out = plan;
    return true;
}

std::mt19937_64& NetworkImpairment::generator(Direction direction, std::string_view service) {
    auto key = std::make_pair(static_cast<int>(direction), std::string(service));
    auto found = generators_.find(key);
    if (found != generators_.end()) return found->second;
    // FNV-1a of the name: the same on every machine, unlike std::hash.
    std::uint64_t h = 14695981039346656037ull;
    for (char c : service) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // The two directions of one service get different seeds, so received and sent datagrams do not
    // share fates.
    h ^= static_cast<std::uint64_t>(direction == Direction::Sent ? 0x9E3779B97F4A7C15ull : 0);
    return generators_.emplace(key, std::mt19937_64(plan_.seed ^ h)).first->second;
}

DatagramFate NetworkImpairment::decide(Direction direction, std::string_view service) {
    std::mt19937_64& g = generator(direction, service);
    // Every draw is made whatever the outcome, so one datagram's fate never shifts the next's.
    auto uniform = [&g] { return static_cast<double>(g() >> 11) * 0x1.0p-53; };
    // uniform keeps the top 53 bits of a draw and scales them into [0, 1); the three shares are
    // drawn in this fixed order.
    const double lost = uniform(), doubled = uniform(), held = uniform();
    unsigned delays[2];
    // With jitterMs 20 each delay is g() % 21, so 0 to 20 ms; both delays are drawn even when only
    // one copy goes on.
    for (unsigned& d : delays)
        d = plan_.jitterMs == 0 ? 0 : static_cast<unsigned>(g() % (plan_.jitterMs + 1));
    DatagramFate fate;
    // With loss 0.1 and lost 0.05 no copy goes on; otherwise doubled below the duplicate share
    // sends two. Only the first copy gets the 50 ms reorder hold.
    fate.copies = lost < plan_.loss ? 0 : doubled < plan_.duplicate ? 2 : 1;
    fate.delayMs[0] = delays[0] + (held < plan_.reorder ? ImpairmentPlan::kReorderHoldMs : 0);
    fate.delayMs[1] = delays[1];
    return fate;
}

}  // namespace talvo::sim
