#pragma once

#include <optional>
#include <string_view>

namespace talvo {

// Where a call stands. The numbers are those the call log and the screens have always used:
// 180 and 183 are the SIP status codes themselves. None and Idle describe the phone without a
// call (before and after its first accepted registration); a call that has ended is Idle.
enum class CallState : int {
    None = 0,
    Idle = 1,
    Calling = 2,
    Connected = 6,
    Incoming = 8,
    Ringing = 180,
    Progressing = 183,
};

// What happens to a call.
enum class CallEvent {
    Ringing,      // a 180 to its INVITE
    Progressing,  // a 183 to its INVITE
    Answered,     // a 200 to its INVITE (or to a hold or resume)
    Accepted,     // the user took an offered call
    Ended,        // hung up, cancelled, refused, failed, or ended by the other side
};

// The one table of a call's transitions: the state `event` leads to from `from`, or nullopt
// when the event means nothing there (a late provisional answer, say) and the call stays.
std::optional<CallState> nextCallState(CallState from, CallEvent event);

// "Calling", "Connected", ... for traces and test messages.
std::string_view callStateName(CallState state);

// A call placed here that has not been answered yet.
inline bool inSetup(CallState state) {
    return state == CallState::Calling || state == CallState::Ringing ||
           state == CallState::Progressing;
}

}  // namespace talvo
