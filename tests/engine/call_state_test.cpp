// The one table of a call's state transitions, whole.
#include "engine/call/call_state.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>

namespace talvo {
namespace {

using S = CallState;
using E = CallEvent;

// Each of the 7×5 = 35 state-and-event pairs is checked. nextCallState returns the new state, or
// nullopt when the pair has no transition.
TEST(CallStateTest, EveryStateAndEventLeadsWhereTheTableSays) {
    // None and Idle have no row in the table, so every event from them expects nullopt.
    const S states[] = {S::None,        S::Idle,     S::Calling,  S::Ringing,
                        S::Progressing, S::Incoming, S::Connected};
    // Accepted moves only an incoming call, while Answered moves outgoing and connected calls.
    const E events[] = {E::Ringing, E::Progressing, E::Answered, E::Accepted, E::Ended};
    // Every transition there is; any pair not listed leaves the call where it is.
    const std::map<std::pair<S, E>, S> table = {
        {{S::Calling, E::Ringing}, S::Ringing},
        {{S::Calling, E::Progressing}, S::Progressing},
        {{S::Calling, E::Answered}, S::Connected},
        {{S::Calling, E::Ended}, S::Idle},
        {{S::Ringing, E::Ringing}, S::Ringing},
        {{S::Ringing, E::Progressing}, S::Progressing},
        {{S::Ringing, E::Answered}, S::Connected},
        {{S::Ringing, E::Ended}, S::Idle},
        {{S::Progressing, E::Ringing}, S::Ringing},
        {{S::Progressing, E::Progressing}, S::Progressing},
        {{S::Progressing, E::Answered}, S::Connected},
        {{S::Progressing, E::Ended}, S::Idle},
        {{S::Incoming, E::Accepted}, S::Connected},
        {{S::Incoming, E::Ended}, S::Idle},
        {{S::Connected, E::Answered}, S::Connected},
        {{S::Connected, E::Ended}, S::Idle},
    };
    for (S from : states) {
        for (E event : events) {
            auto listed = table.find({from, event});
            // For example, Incoming with Answered is not listed, so nullopt is expected.
            std::optional<S> expected =
                listed == table.end() ? std::nullopt : std::optional<S>(listed->second);
            // The message names the state and gives the event as its number.
            EXPECT_EQ(nextCallState(from, event), expected)
                << callStateName(from) << " + event " << static_cast<int>(event);
        }
    }
}

// These values are fixed because the call log and screens use them as numbers. Ringing and
// Progressing equal the SIP response codes 180 and 183.
TEST(CallStateTest, StatesKeepTheNumbersTheCallLogAndScreensUse) {
    EXPECT_EQ(static_cast<int>(S::None), 0);
    EXPECT_EQ(static_cast<int>(S::Idle), 1);
    EXPECT_EQ(static_cast<int>(S::Calling), 2);
    EXPECT_EQ(static_cast<int>(S::Connected), 6);
    EXPECT_EQ(static_cast<int>(S::Incoming), 8);
    EXPECT_EQ(static_cast<int>(S::Ringing), 180);
    EXPECT_EQ(static_cast<int>(S::Progressing), 183);
}

}  // namespace
}  // namespace talvo
