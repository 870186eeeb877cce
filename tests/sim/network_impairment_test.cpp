// The operator's bad network (--impair): its text, its fates for a seed, and datagrams through
// an impaired operator server over real UDP on loopback.
#include "sim/network_impairment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/udp_socket.h"
#include "sim/operator_server.h"
#include "tests/sim/sim_test_support.h"

namespace talvo::sim {
namespace {

using test::kLoopback;

// Good texts may list their items in any order, and a probability may be a fraction or a
// percentage (20% reads as 0.2); keys left out read as 0, and the seed as 1. Bad texts cover an
// empty text, a key with no value, probabilities outside 0 to 1, jitter that is negative,
// fractional or above 10000, a negative seed, an unknown key and an empty item between commas.
TEST(NetworkImpairmentTest, ReadsItsTextAndRefusesWhatItCannotPlay) {
    struct Good {
        std::string text;
        double loss, dup, reorder;
        unsigned jitter;
        std::uint64_t seed;
    };
    const std::vector<Good> good = {
        {"loss=0.2,jitter=50,dup=0.05,reorder=0.1,seed=7", 0.2, 0.05, 0.1, 50, 7},
        {"seed=3,loss=20%", 0.2, 0, 0, 0, 3},
        {"jitter=0", 0, 0, 0, 0, 1},
        {"dup=1,loss=0%", 0, 1, 0, 0, 1},
    };
    for (const Good& g : good) {
        SCOPED_TRACE(g.text);
        ImpairmentPlan plan;
        std::string error;
        ASSERT_TRUE(parseImpairment(g.text, plan, error)) << error;
        EXPECT_DOUBLE_EQ(plan.loss, g.loss);
        EXPECT_DOUBLE_EQ(plan.duplicate, g.dup);
        EXPECT_DOUBLE_EQ(plan.reorder, g.reorder);
        EXPECT_EQ(plan.jitterMs, g.jitter);
        EXPECT_EQ(plan.seed, g.seed);
    }
    for (const char* bad :
         {"", "loss", "loss=", "loss=1.5", "loss=-0.1", "loss=120%", "loss=x", "jitter=-5",
          "jitter=10001", "jitter=5.5", "seed=-1", "delay=5", "loss=0.1,,jitter=5"}) {
        ImpairmentPlan plan;
        std::string error;
        EXPECT_FALSE(parseImpairment(bad, plan, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // Through the operator's options, --impair fills the optional plan, which stays empty when the
    // option is absent.
    OperatorOptions o = test::parsedOptions({"--impair", "loss=0.3,seed=9"});
    ASSERT_TRUE(o.impairment);
    EXPECT_DOUBLE_EQ(o.impairment->loss, 0.3);
    EXPECT_FALSE(test::parsedOptions({}).impairment);
    EXPECT_NE(operatorUsage().find("--impair loss=P,jitter=MS,dup=P,reorder=P,seed=N"),
              std::string::npos);
}

// Draws count fates in a row for one direction and service.
std::vector<DatagramFate> fates(NetworkImpairment& n, Direction d, const char* service, int count) {
    std::vector<DatagramFate> out;
    for (int i = 0; i < count; ++i) out.push_back(n.decide(d, service));
    return out;
}

// Compares copy counts and both delays element by element, then requires equal lengths.
bool same(const std::vector<DatagramFate>& a, const std::vector<DatagramFate>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].copies != b[i].copies || a[i].delayMs[0] != b[i].delayMs[0] ||
            a[i].delayMs[1] != b[i].delayMs[1])
            return false;
    return a.size() == b.size();
}

// A seed gives each service and direction the same fates, datagram by datagram, however the
// other services' datagrams fall between them; the shares come out as asked.
TEST(NetworkImpairmentTest, ASeedGivesEachServiceTheSameFates) {
    ImpairmentPlan plan;
    plan.loss = 0.2;
    plan.duplicate = 0.05;
    plan.reorder = 0.1;
    plan.jitterMs = 50;
    plan.seed = 42;
    NetworkImpairment first(plan), second(plan);
    auto media = fates(first, Direction::Received, "media", 5000);
    // Seventeen switch fates and three sent media fates drawn on second before its received media
    // fates must not shift them. Each service and direction draws from a stream of its own.
    fates(second, Direction::Received, "switch", 17);  // signalling in between
    fates(second, Direction::Sent, "media", 3);
    EXPECT_TRUE(same(media, fates(second, Direction::Received, "media", 5000)));

    NetworkImpairment third(plan);
    // A different direction, and below it a different seed, must each give a different sequence.
    EXPECT_FALSE(same(media, fates(third, Direction::Sent, "media", 5000)));
    plan.seed = 43;
    NetworkImpairment other(plan);
    EXPECT_FALSE(same(media, fates(other, Direction::Received, "media", 5000)));

    // A fate with no copies is lost and one with two is duplicated. One whose first delay exceeds
    // the jitter has been held back for reordering.
    int lost = 0, doubled = 0, held = 0;
    for (const DatagramFate& f : media) {
        lost += f.copies == 0;
        doubled += f.copies == 2;
        held += f.delayMs[0] > plan.jitterMs;
        // Only the first copy may be held, by up to kReorderHoldMs beyond the jitter; the second
        // stays within the jitter.
        EXPECT_LE(f.delayMs[0], plan.jitterMs + ImpairmentPlan::kReorderHoldMs);
        EXPECT_LE(f.delayMs[1], plan.jitterMs);
    }
    EXPECT_NEAR(lost / 5000.0, 0.2, 0.02);
    // Duplication is expected at 0.8 × 0.05 = 0.04, since only the datagrams not lost (80%) can be
    // doubled.
    EXPECT_NEAR(doubled / 5000.0, 0.8 * 0.05, 0.01);
    EXPECT_NEAR(held / 5000.0, 0.1, 0.02);

    // A default plan leaves every datagram single and undelayed.
    NetworkImpairment perfect(ImpairmentPlan{});
    for (const DatagramFate& f : fates(perfect, Direction::Sent, "directory", 100)) {
        EXPECT_EQ(f.copies, 1);
        EXPECT_EQ(f.delayMs[0], 0u);
    }
}

struct Echo : DatagramService {
    std::string_view name() const override { return "media"; }
    void onDatagram(const Datagram& in, DatagramSink& reply) override {
        reply.send(in.from, in.data, in.size);
        ++received;
    }
    int received = 0;
};

// Every datagram doubled on the way in and on the way out, each copy delayed: four copies of
// each come back, later than at once. With everything lost, nothing reaches the service.
TEST(NetworkImpairmentTest, TheOperatorServerPlaysTheBadNetworkBothWays) {
    struct Case {
        const char* impair;
        int perDatagram;
    };
    // With dup=1 each datagram reaches the service twice, and each of the two replies is doubled
    // again. So 4 copies come back, and the echo counts 5 × 4 / 2 = 10. With loss=1 both counts
    // are 0.
    for (Case c : {Case{"dup=1,jitter=40,seed=5", 4}, Case{"loss=1", 0}}) {
        SCOPED_TRACE(c.impair);
        ImpairmentPlan plan;
        std::string error;
        ASSERT_TRUE(parseImpairment(c.impair, plan, error));
        OperatorServer server;
        server.impair(plan);
        Echo echo;
        Ipv4Endpoint local;
        ASSERT_TRUE(server.bind({kLoopback, 0}, echo, error, &local)) << error;
        UdpSocket phone;
        ASSERT_TRUE(phone.open() && phone.bind(0, kLoopback));
        for (std::uint8_t i = 0; i < 5; ++i) phone.sendTo(local, &i, 1);
        // 600 ms of polling gives the server time to release the delayed copies.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
        while (std::chrono::steady_clock::now() < until) server.pollOnce(20);
        std::map<int, int> back;
        std::uint8_t byte = 0;
        Ipv4Endpoint from;
        while (phone.receiveFrom(&byte, 1, from, 50) == 1) ++back[byte];
        EXPECT_EQ(echo.received, 5 * c.perDatagram / 2);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(back[i], c.perDatagram) << i;
    }
}

}  // namespace
}  // namespace talvo::sim
