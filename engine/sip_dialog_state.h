#pragma once

#include <string>

namespace talvo {

// Counters and identifiers of the SIP dialogue with the switch. Texts are bounded by the
// copies that fill them.
struct SipDialogState {
    unsigned long callCSeq = 0;
    unsigned long inviteCSeq = 0;
    unsigned long registerCSeq = 1;
    unsigned long referCSeq = 1;
    unsigned long callIdCounter = 0;
    unsigned long registerIdCounter = 0;
    std::string callId;  // at most 100 characters
    std::string localTag;
    std::string registerTag;
    std::string remoteTag;      // at most 74 characters
    std::string callerTag;      // the From tag of the INVITE that offered the current call
    std::string remoteNumber;   // at most 49 characters
    std::string remoteContact;  // at most 200 characters
    std::string recordRoute;    // at most 200 characters
    std::string routeSet;
    std::string inviteBranch;
    bool newBranchPending = false;
    std::string transferTarget;
    // The last REGISTER carried an Authorization line: a challenge to it refuses the PIN.
    bool registerCarriedCredentials = false;
    unsigned long refusedRegisterCSeq = 0;  // a repeated refusal of it counts once
    // CSeq of a re-INVITE (hold or resume) still waiting for its final answer; 0 when none.
    unsigned long reInviteCSeq = 0;
    bool referPending = false;  // a REFER waits for its 202
    bool byeSent = false;       // the current or last call was closed with a BYE

    // Fresh counters, with Call-ID numbers taken from the process clock reading `clockMs`.
    void reset(long clockMs) {
        *this = SipDialogState{};
        callIdCounter = static_cast<unsigned long>(clockMs % 100000);
        registerIdCounter = callIdCounter - callIdCounter / 4;
    }
};

}  // namespace talvo
