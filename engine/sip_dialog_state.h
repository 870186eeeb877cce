#pragma once

#include <string>
#include <vector>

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
    std::string routeSet;       // the Route of the ACK to the call's final answer
    // The dialog's route set, first hop first: the Record-Route of the 200 (bottom-most first)
    // of a call placed here, or of the INVITE of one received. Empty when no proxy on the path
    // record-routed the call: requests within the dialog then go to the switch by number.
    std::string routes;
    // The To tags of the provisional and final answers to the INVITE of a call placed here,
    // oldest first: the tags the other side may name the dialog by.
    std::vector<std::string> answerTags;
    std::string inviteBranch;
    bool newBranchPending = false;
    std::string transferTarget;
    // The last REGISTER carried credentials, made with `registerCredentialNonce`. They answered
    // the challenge just before (`registerCredentialsFresh`), or were the stored ones of an
    // earlier challenge that a REGISTER since was accepted with.
    bool registerCarriedCredentials = false;
    bool registerCredentialsFresh = false;
    std::string registerCredentialNonce;
    // No REGISTER was accepted since the stored challenge came.
    bool registerNonceFresh = false;
    unsigned long refusedRegisterCSeq = 0;  // a repeated refusal of it counts once
    bool loginRefused = false;              // "Invalid Login" is the last word on registration
    // The call's last INVITE answered a challenge: a further challenge to it refuses it.
    bool inviteCarriedCredentials = false;
    // A re-INVITE (hold or resume) still waiting for its final answer: its CSeq (0 when none),
    // whether it holds or resumes, its branch, and whether it answered a challenge.
    unsigned long reInviteCSeq = 0;
    bool reInviteHolds = false;
    std::string reInviteBranch;
    bool reInviteCarriedCredentials = false;
    std::string byeBranch;      // a record-routed call's BYE: one branch for all its copies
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
