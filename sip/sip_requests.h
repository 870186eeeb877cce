#pragma once

#include <string>
#include <string_view>

#include "sip/dialog_route.h"
#include "sip/sip_identity.h"

// The requests the phone starts (REGISTER, INVITE, BYE, CANCEL). The engine keeps every
// counter and identifier and hands the current values in; the builders only write text.
namespace talvo {

// Which media options this phone uses; the switch learns them from markers after the body.
struct MediaOptionMarkers {
    bool rtpProt = false;
    bool rtpRand = false;
    bool rtpDup = false;
};
// "RTP_Prot:1", "RTP_Rand:1", "RTP_Dup:1" for the options that are on, with no separator.
std::string mediaOptionMarkerText(const MediaOptionMarkers& markers);

struct RegisterParams {
    std::string_view registerTag;
    std::string_view branch;  // kRegisterBranchPrefix and three clock digits
    unsigned long registerIdCounter = 0;
    unsigned long registerCSeq = 0;
    unsigned long expiry = 0;
    std::string_view authorizationLine;  // CR LF included, or empty
};
std::string buildRegister(const SipIdentity& identity, const RegisterParams& params);

// A new call, the retry after a challenge, or a hold or resume re-INVITE. The target is the
// dialled number or the IVR number (the remote number for re-INVITEs); the engine records it
// as the remote number.
struct InviteParams {
    std::string_view target;
    std::string_view toTag;  // re-INVITEs only: the dialog's remote tag; empty for a new call
    std::string_view inviteBranch;
    std::string_view localTag;
    std::string_view callId;
    unsigned long callCSeq = 0;
    std::string_view authorizationLine;  // CR LF included, or empty
    std::string_view body;               // the session description offer
    MediaOptionMarkers markers;          // written after the body, outside Content-Length
    // A re-INVITE in a record-routed dialog: its request-URI and Route instead of the target
    // at the switch.
    const DialogRoute* route = nullptr;
};
std::string buildInvite(const SipIdentity& identity, const InviteParams& params);

// What BYE and CANCEL need of the current dialog.
struct DialogParams {
    std::string_view remoteContact;  // without the scheme; may end in ">"
    std::string_view remoteNumber;
    std::string_view localTag;
    std::string_view remoteTag;
    std::string_view callId;  // empty: callIdCounter "@" localAddress is used
    unsigned long callIdCounter = 0;
    unsigned long inviteCSeq = 0;
    std::string_view recordRoute;
    std::string_view inviteBranch;  // CANCEL only
    // A BYE in a record-routed dialog: its request-URI and Route instead of the remote
    // contact and `recordRoute`, and a branch of its own instead of the fixed one.
    const DialogRoute* route = nullptr;
    std::string_view byeBranch;
};
std::string buildBye(const SipIdentity& identity, const DialogParams& params);
std::string buildCancel(const SipIdentity& identity, const DialogParams& params);

}  // namespace talvo
