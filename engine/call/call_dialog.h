#pragma once

#include <string>
#include <vector>

namespace talvo {

// The SIP dialog of one call: its identifiers, tags, target and route, and the transactions
// within it that wait for an answer. Texts are bounded by the copies that fill them.
struct CallDialog {
    std::string callId;              // at most 100 characters
    unsigned long callIdNumber = 0;  // the number of a placed call's Call-ID
    unsigned long inviteCSeq = 0;    // the call's INVITE: sent here, or received
    std::string localTag;
    std::string remoteTag;      // at most 74 characters
    std::string callerTag;      // the From tag of the INVITE that offered a received call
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
    // The call's last INVITE answered a challenge: a further challenge to it refuses it.
    bool inviteCarriedCredentials = false;
    // A re-INVITE (hold or resume) still waiting for its final answer: its CSeq (0 when none),
    // whether it holds or resumes, its branch, and whether it answered a challenge.
    unsigned long reInviteCSeq = 0;
    bool reInviteHolds = false;
    std::string reInviteBranch;
    bool reInviteCarriedCredentials = false;
    std::string byeBranch;  // a record-routed call's BYE: one branch for all its copies
    bool byeSent = false;   // the call was closed with a BYE
    bool referPending = false;
};

}  // namespace talvo
