// The substitute top-up server's dialogue: the login checked against the account's PIN with
// a fresh nonce each time, nothing served before a login, the catalogue and quotes, and the
// status of pending transactions when asked later.
#include <gtest/gtest.h>

#include "services/service_framing.h"
#include "services/topup_messages.h"
#include "sim/topup_service.h"
#include "tests/sim/sim_test_support.h"

namespace talvo::sim {
namespace {

using test::testConfig;

// The message type is read from the first two bytes, big-endian.
std::uint16_t typeOf(const Bytes& message) {
    return readBe16(message.data());
}

class TopUpSessionTest : public ::testing::Test {
  protected:
    // The fixture's top-ups are set to the pending result.
    OperatorConfig config = testConfig({"--topup-result", "pending"});
    TopUpLedger ledger;
    // ledger is declared before session, which is built on it.
    TopUpSession session{config, ledger};

    // The login's challenge nonce.
    std::string challenge() {
        auto answer = session.onMessage(buildTopUpLogin("1001"));
        EXPECT_EQ(answer.messages.size(), 1u);
        auto m = readTopUpMessage(answer.messages[0].data(), answer.messages[0].size());
        EXPECT_TRUE(m && m->type == topup::kChallenge && m->key);
        return m && m->key ? *m->key : "";
    }

    // Answers the latest challenge with PIN 1234; on success the reply is the country catalogue.
    TopUpMessage logIn() {
        std::string nonce = challenge();
        auto answer = session.onMessage(buildTopUpChallengeAnswer(nonce, "1001", "1234"));
        EXPECT_EQ(answer.messages.size(), 1u);
        auto m = readTopUpMessage(answer.messages[0].data(), answer.messages[0].size());
        EXPECT_TRUE(m);
        return m ? *m : TopUpMessage{};
    }
};

TEST_F(TopUpSessionTest, EachLoginGetsAFreshNonceAndAWrongPinIsRefused) {
    std::string first = challenge();
    std::string second = challenge();
    // Nonces are 32 characters long.
    EXPECT_EQ(first.size(), 32u);
    EXPECT_NE(first, second);
    // An answer made for the earlier nonce no longer counts.
    auto stale = session.onMessage(buildTopUpChallengeAnswer(first, "1001", "1234"));
    ASSERT_EQ(stale.messages.size(), 1u);
    EXPECT_EQ(typeOf(stale.messages[0]), topup::kLoginRefused);
    // A refused login also asks for the connection to close.
    EXPECT_TRUE(stale.close);
    std::string nonce = challenge();
    auto wrong = session.onMessage(buildTopUpChallengeAnswer(nonce, "1001", "9999"));
    EXPECT_EQ(typeOf(wrong.messages[0]), topup::kLoginRefused);
}

TEST_F(TopUpSessionTest, NothingIsServedBeforeALogin) {
    // Each of the four service requests must get a login refusal before any login.
    const Bytes requests[] = {buildTopUpCountryChoice("", "1001", "1234", 880),
                              buildTopUpPriceRequest("10", 10, std::nullopt),
                              buildTopUpRequest(10, "0171", "10.00"),
                              buildTopUpStatusQuery("1001", {"T1001"})};
    for (const Bytes& request : requests) {
        auto answer = session.onMessage(request);
        ASSERT_EQ(answer.messages.size(), 1u);
        EXPECT_EQ(typeOf(answer.messages[0]), topup::kLoginRefused);
    }
}

TEST_F(TopUpSessionTest, CatalogueQuoteResultAndLaterStatus) {
    TopUpMessage countries = logIn();
    ASSERT_EQ(countries.type, topup::kCountries);
    ASSERT_EQ(countries.countries.size(), 3u);
    // The key sent with the catalogue must sign the country choice.
    ASSERT_TRUE(countries.key);
    // A country choice signed with another token is refused.
    auto forged = session.onMessage(buildTopUpCountryChoice("x", "1001", "1234", 880));
    EXPECT_EQ(typeOf(forged.messages[0]), topup::kLoginRefused);
    // Logging in again gives a fresh key for the real choice.
    countries = logIn();
    auto ops = session.onMessage(buildTopUpCountryChoice(*countries.key, "1001", "1234", 880));
    auto operators = readTopUpMessage(ops.messages[0].data(), ops.messages[0].size());
    ASSERT_TRUE(operators);
    ASSERT_EQ(operators->operators.size(), 3u);
    EXPECT_EQ(operators->operators[0].entry.name, "Robi");
    EXPECT_TRUE(operators->operators[0].serviceTypes.empty());

    auto quote = session.onMessage(buildTopUpPriceRequest("10", 11, std::nullopt));
    auto q = readTopUpMessage(quote.messages[0].data(), quote.messages[0].size());
    ASSERT_TRUE(q);
    // For an amount of 10 the quote is 10.00 and costs 10.20.
    EXPECT_EQ(*q->quoteAmount, "10.00");
    EXPECT_EQ(*q->cost, "10.20");

    auto result = session.onMessage(buildTopUpRequest(11, "0171", "10.00"));
    auto r = readTopUpMessage(result.messages[0].data(), result.messages[0].size());
    ASSERT_TRUE(r && r->transactionId);
    // The pending setting gives the top-up status 3.
    EXPECT_EQ(*r->status, "3");

    // T9 was never issued, so only the real transaction comes back as two attributes: its id, then
    // status 1.
    auto list = session.onMessage(buildTopUpStatusQuery("1001", {"T9", *r->transactionId}));
    auto l = readTopUpMessage(list.messages[0].data(), list.messages[0].size());
    ASSERT_TRUE(l);
    EXPECT_EQ(l->type, topup::kStatusList);
    ASSERT_EQ(l->attributes.size(), 2u) << "the unknown id is left out";
    EXPECT_EQ(l->attributes[0].value, *r->transactionId);
    EXPECT_EQ(l->attributes[1].value, "1");
}

}  // namespace
}  // namespace talvo::sim
