/*
 * Holds the call's state machine as a single table: Call::enter asks nextCallState for each event
 * and changes state only when the table gives a state. callStateName turns a state into text. The
 * three setup states share one set of transitions, an offered call has its own, and Idle and None
 * accept no event.
 */
#include "engine/call/call_state.h"

namespace talvo {

std::optional<CallState> nextCallState(CallState from, CallEvent event) {
    switch (from) {
        // Calling, Ringing and Progressing move alike, so a 180 after a 183 goes back to Ringing.
        case CallState::Calling:
        case CallState::Ringing:
        case CallState::Progressing:
            switch (event) {
                case CallEvent::Ringing:
                    return CallState::Ringing;
                case CallEvent::Progressing:
                    return CallState::Progressing;
                case CallEvent::Answered:
                    return CallState::Connected;
                case CallEvent::Ended:
                    return CallState::Idle;
                // Accepting applies only to offered calls, so it means nothing during setup.
                case CallEvent::Accepted:
                    return std::nullopt;
            }
            // Only an event value outside the enumerators gets past the inner switch, and it ends
            // at the final nullopt.
            break;
        case CallState::Incoming:
            switch (event) {
                case CallEvent::Accepted:
                    return CallState::Connected;
                case CallEvent::Ended:
                    return CallState::Idle;
                default:
                    return std::nullopt;
            }
        case CallState::Connected:
            switch (event) {
                // Connected leads to Connected here, so enter reports success for a hold or resume
                // answer.
                case CallEvent::Answered:  // a hold or resume taken
                    return CallState::Connected;
                case CallEvent::Ended:
                    return CallState::Idle;
                default:
                    return std::nullopt;  // provisional answers after the final one
            }
        case CallState::None:
        case CallState::Idle:
            return std::nullopt;  // an ended call stays ended
    }
    return std::nullopt;
}

std::string_view callStateName(CallState state) {
    switch (state) {
        case CallState::None:
            return "None";
        case CallState::Idle:
            return "Idle";
        case CallState::Calling:
            return "Calling";
        case CallState::Connected:
            return "Connected";
        case CallState::Incoming:
            return "Incoming";
        case CallState::Ringing:
            return "Ringing";
        case CallState::Progressing:
            return "Progressing";
    }
    // Any value outside the enumerators prints as "?".
    return "?";
}

}  // namespace talvo
