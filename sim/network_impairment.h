#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>

// A bad network between the operator and the phones (--impair): every datagram the operator
// receives or sends may be lost, delayed, duplicated or held back behind later ones.
namespace talvo::sim {

struct ImpairmentPlan {
    double loss = 0;        // share of datagrams lost, 0..1
    unsigned jitterMs = 0;  // each datagram is delayed by 0..jitterMs ms, evenly spread
    double duplicate = 0;   // share of datagrams that arrive twice (each copy its own delay)
    double reorder = 0;     // share held back a further kReorderHoldMs, so later ones overtake
    std::uint64_t seed = 1;

    static constexpr unsigned kReorderHoldMs = 50;
};

// "loss=P,jitter=MS,dup=P,reorder=P,seed=N" in any order, each part optional; a share P is a
// fraction from 0 to 1 or a percentage ("0.2" or "20%"). False with a reason on a bad text.
bool parseImpairment(const std::string& text, ImpairmentPlan& out, std::string& error);

enum class Direction { Received, Sent };

// What becomes of one datagram: how many copies go on (0 when lost) and each one's delay.
struct DatagramFate {
    int copies = 1;
    unsigned delayMs[2] = {0, 0};
};

// Decides each datagram's fate. Every service and direction draws from its own generator,
// seeded from the plan's seed and the service's name, so a seed gives the same fates to the
// n-th media datagram of a call however the signalling around it was timed.
class NetworkImpairment {
  public:
    explicit NetworkImpairment(const ImpairmentPlan& plan) : plan_(plan) {}

    DatagramFate decide(Direction direction, std::string_view service);

  private:
    std::mt19937_64& generator(Direction direction, std::string_view service);

    ImpairmentPlan plan_;
    std::map<std::pair<int, std::string>, std::mt19937_64> generators_;
};

}  // namespace talvo::sim
