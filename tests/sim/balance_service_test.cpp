/*
 * Tests the balance query and its service. Parsing must accept a well-formed query, even with
 * bytes after its frame, and refuse any frame whose type, lengths or user attribute do not fit.
 * The service is driven through each candidate wire profile with the shared sim helpers. It
 * answers a known user with the balance text, and sends nothing to unknown users, another operator
 * or garbage.
 */
#include "sim/balance_service.h"

#include <gtest/gtest.h>

#include "engine/balance.h"
#include "services/service_framing.h"
#include "sim/balance_query.h"
#include "sip/wire_transform.h"
#include "tests/sim/sim_test_support.h"

namespace talvo::sim {
namespace {

using test::deliver;
using test::kPhone;
using test::phoneReads;
using test::phoneSends;
using test::RecordingSink;
using test::testConfig;

TEST(BalanceQueryTest, ReadsThePhonesQueryAndIgnoresWhatFollowsIt) {
    Bytes query = buildBalanceQuery("1001");
    // These four bytes lie past the frame's own length, so the parser must stop there.
    query.insert(query.end(), {0x17, 0xa2, 0x00, 0x05});
    auto parsed = parseBalanceQuery(query.data(), query.size());
    ASSERT_TRUE(parsed);
    // Only the user is passed to the builder, so it supplies this operator code itself.
    EXPECT_EQ(parsed->operatorCode, "47213");
    EXPECT_EQ(parsed->user, "1001");
}

TEST(BalanceQueryTest, RejectsFramesThatDoNotHoldTogether) {
    const Bytes good = buildBalanceQuery("1001");
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Copies the good query and overwrites one byte, so each case differs from a readable frame in
    // exactly one place.
    auto changed = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    // Bytes 1 and 3 are the low bytes of the type and the length. Byte 7 is the low byte of the
    // first attribute's length, so 0x40 makes that attribute run past the frame.
    const Case cases[] = {
        {"empty", {}},
        {"header only", {0x02, 0x01, 0x00, 0x00}},
        {"other type", changed(1, 0x02)},
        {"length past the end", changed(3, static_cast<std::uint8_t>(good[3] + 1))},
        {"length inside an attribute", changed(3, static_cast<std::uint8_t>(good[3] - 1))},
        {"attribute past the frame", changed(7, 0x40)},
        {"no user name", ServiceFrameWriter(kBalanceQueryType).add(0x0104, "47213").finish()},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(parseBalanceQuery(c.bytes.data(), c.bytes.size())) << c.name;
}

TEST(BalanceServiceTest, AnswersTheBalanceInTheQuerysDisguise) {
    const OperatorConfig config = testConfig({"--wire", "add", "--account", "1001:1:7.25"});
    OperatorTrace trace;
    BalanceService service(config, trace);
    // Each profile wraps the query the way the phone would; phoneReads undoes the same wrapping on
    // the reply.
    for (const WireProfile& wire : candidateWireProfiles(config)) {
        SCOPED_TRACE(wire.name);
        RecordingSink sink;
        deliver(service, sink, phoneSends(wire, buildBalanceQuery("1001")), config.balanceEndpoint);
        ASSERT_EQ(sink.sent.size(), 1u);
        EXPECT_EQ(sink.sent[0].to, kPhone);
        const Bytes reply = phoneReads(wire, sink.sent[0].data);
        const std::string text(reply.begin(), reply.end());
        EXPECT_EQ(text, "Balance: 7.25 USD");
        // The example shows the shown text dropping the "Balance: " prefix.
        EXPECT_EQ(balanceTextToShow(text), "7.25 USD");
    }
}

TEST(BalanceServiceTest, UnknownUsersAndGarbageGetNoAnswer) {
    const OperatorConfig config = testConfig();
    OperatorTrace trace;
    BalanceService service(config, trace);
    RecordingSink sink;
    deliver(service, sink, buildBalanceQuery("4242"), config.balanceEndpoint);
    Bytes otherOperator = buildBalanceQuery("1001");
    // Overwrites one byte of the operator code, so the query no longer matches the configured
    // operator.
    otherOperator[12] = '4';
    deliver(service, sink, otherOperator, config.balanceEndpoint);
    deliver(service, sink, Bytes{0x02}, config.balanceEndpoint);
    deliver(service, sink, Bytes{}, config.balanceEndpoint);
    // None of the four deliveries gets a reply, not even a refusal.
    EXPECT_TRUE(sink.sent.empty());
}

}  // namespace
}  // namespace talvo::sim
