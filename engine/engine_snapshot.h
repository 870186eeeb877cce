#pragma once

#include <string>
#include <vector>

#include "engine/call/call_state.h"
#include "platform/ipv4.h"

namespace talvo {

// One call as a front end shows it.
struct CallView {
    unsigned id = 0;  // the call's own number, stable for its life
    CallState state = CallState::Idle;
    std::string number;     // the other party as the switch names it
    std::string shownName;  // its phone-book name, else the number
    bool incoming = false;
    bool held = false;
    bool mediaActive = false;
    Ipv4Endpoint mediaDestination{};
    long connectedAtMs = 0;  // process clock at connection; 0 before
};

// What the engine is doing, read at one moment: everything a window or a console needs to
// show, without touching the engine's lock.
struct EngineSnapshot {
    // The first call's state, or without a call None (before the first accepted
    // registration) or Idle.
    CallState callState = CallState::None;
    bool socketsReady = false;
    bool registered = false;
    // The calls, oldest first.
    std::vector<CallView> calls;
    // Two calls whose media are bridged: each party hears the other and this phone.
    bool conference = false;
    // Keypad digits go out as telephone events (a call's media runs).
    bool mediaActive = false;
    // The first call is held.
    bool held = false;
    // An offered call rings on this phone's speaker.
    bool localRing = false;
    int micGain = 100;
    // The microphone's speech goes out as silence.
    bool muted = false;
    int speakerVolume = 65535;
    std::string transferTarget;
    // After a refused PIN: how long the phone waits before it tries again (0 when nothing was
    // refused).
    long registerBackoffMs = 0;
    bool smsAvailable = false;
    bool topUpAvailable = false;
};

}  // namespace talvo
