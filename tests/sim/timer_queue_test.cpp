/*
 * Checks TimerQueue against a clock read through a lambda over Clocked::now, so tests move time by
 * changing a field. It covers ordering by deadline and then by setting order, cancelling twice,
 * msUntilNext, and timers set during runDue waiting for the next call.
 */
#include "sim/timer_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace talvo::sim {
namespace {

struct Clocked {
    std::int64_t now = 500;
    // The lambda captures this, so every read sees the current now; now is declared first so it is
    // set before timers is built.
    TimerQueue timers{[this] { return now; }};
    std::string ran;
};

TEST(TimerQueueTest, RunsDueTimersEarliestFirstAndOnlyOnce) {
    Clocked c;
    EXPECT_EQ(c.timers.msUntilNext(), -1);
    c.timers.after(30, [&] { c.ran += "b"; });
    c.timers.after(10, [&] { c.ran += "a"; });
    const auto cancelled = c.timers.after(20, [&] { c.ran += "x"; });
    c.timers.after(30, [&] { c.ran += "c"; });  // same deadline: in the order set
    c.timers.cancel(cancelled);
    c.timers.cancel(cancelled);
    // msUntilNext was -1 with nothing pending; after 29 ms the 30 ms timers have 1 ms left, and
    // once past due it is 0.
    EXPECT_EQ(c.timers.msUntilNext(), 10);
    c.now += 29;
    c.timers.runDue();
    EXPECT_EQ(c.ran, "a");
    EXPECT_EQ(c.timers.msUntilNext(), 1);
    c.now += 100;
    EXPECT_EQ(c.timers.msUntilNext(), 0);
    c.timers.runDue();
    c.timers.runDue();
    EXPECT_EQ(c.ran, "abc");
    EXPECT_EQ(c.timers.pending(), 0u);
}

TEST(TimerQueueTest, ATimerSetByATimerWaitsForTheNextTurn) {
    Clocked c;
    std::function<void()> again = [&] {
        c.ran += "r";
        c.timers.after(0, again);
    };
    c.timers.after(0, again);
    // A timer that sets and cancels another within its own run leaves nothing behind, so only the
    // rescheduling timer stays pending.
    c.timers.after(0, [&] { c.timers.cancel(c.timers.after(0, [&] { c.ran += "x"; })); });
    c.timers.runDue();
    EXPECT_EQ(c.ran, "r");
    c.timers.runDue();
    EXPECT_EQ(c.ran, "rr");
    EXPECT_EQ(c.timers.pending(), 1u);
}

}  // namespace
}  // namespace talvo::sim
