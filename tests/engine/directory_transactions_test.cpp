// Which directory answers count: one per open request, from its server, in its header form,
// within its time.
#include "engine/directory_transactions.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

const Ipv4Endpoint kServerA{0x7f000002, 3478};
const Ipv4Endpoint kServerB{0x7f000003, 3478};

// answered takes the sender, the answer's size and its arrival time. It returns the header form
// given to sent for that server's oldest open request and closes that request, while other
// servers' requests stay open.
TEST(DirectoryTransactionsTest, AnAnswerClosesTheOldestOpenRequestOfItsServerOnly) {
    DirectoryTransactions open;
    open.sent(kServerA, 1, 1000);
    open.sent(kServerB, 2, 1100);
    open.sent(kServerA, 2, 1200);
    EXPECT_EQ(open.answered(kServerB, 30, 1300), 2);
    EXPECT_EQ(open.answered(kServerB, 30, 1300), std::nullopt) << "a second answer to one request";
    EXPECT_EQ(open.answered(kServerA, 60, 1300), 1) << "the oldest of A's requests first";
    EXPECT_EQ(open.answered(kServerA, 60, 1300), 2);
    EXPECT_EQ(open.answered(kServerA, 60, 1300), std::nullopt);
    EXPECT_EQ(open.answered(Ipv4Endpoint{0x7f000002, 3479}, 60, 1300), std::nullopt)
        << "another port of the server's address";
}

// Form 1 needs at least 20 bytes and form 2 at least 4. A shorter answer leaves the request open,
// which is why the next call still succeeds.
TEST(DirectoryTransactionsTest, AnAnswerShorterThanTheRequestsHeaderAnswersNothing) {
    DirectoryTransactions open;
    open.sent(kServerA, 1, 0);
    EXPECT_EQ(open.answered(kServerA, 19, 10), std::nullopt);
    EXPECT_EQ(open.answered(kServerA, 20, 10), 1);
    open.sent(kServerA, 2, 0);
    EXPECT_EQ(open.answered(kServerA, 3, 10), std::nullopt);
    EXPECT_EQ(open.answered(kServerA, 4, 10), 2);
}

// The window is inclusive: an answer exactly kAnswerWindowMs after sending counts, and one
// millisecond later does not.
TEST(DirectoryTransactionsTest, AnAnswerAfterTheRequestsTimeIsDropped) {
    DirectoryTransactions open;
    open.sent(kServerA, 1, 5000);
    EXPECT_EQ(open.answered(kServerA, 40, 5000 + DirectoryTransactions::kAnswerWindowMs + 1),
              std::nullopt);
    open.sent(kServerA, 1, 20000);
    EXPECT_EQ(open.answered(kServerA, 40, 20000 + DirectoryTransactions::kAnswerWindowMs), 1);
}

// kKept + 1 requests are sent, so the oldest is pushed out and only kKept answers find a match.
TEST(DirectoryTransactionsTest, OnlyTheNewestRequestsAreKept) {
    DirectoryTransactions open;
    for (std::size_t i = 0; i <= DirectoryTransactions::kKept; ++i)
        open.sent(kServerA, 1, static_cast<long>(i));
    for (std::size_t i = 0; i < DirectoryTransactions::kKept; ++i)
        EXPECT_EQ(open.answered(kServerA, 40, 100), 1);
    EXPECT_EQ(open.answered(kServerA, 40, 100), std::nullopt);
}

}  // namespace
}  // namespace talvo
