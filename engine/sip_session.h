#pragma once

#include <string>

namespace talvo {

// The counters and identifiers of the phone's SIP dialogue with the switch that outlive any
// one call: the CSeq and Call-ID numbers new requests take, and the registration's own. Texts
// are bounded by the copies that fill them.
struct SipSession {
    unsigned long callCSeq = 0;  // the last CSeq an INVITE of any call took
    unsigned long registerCSeq = 1;
    unsigned long referCSeq = 1;
    unsigned long callIdCounter = 0;
    unsigned long registerIdCounter = 0;
    std::string registerTag;  // REGISTER's From tag, which REFER also carries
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

    // Fresh counters, with Call-ID numbers starting at `callIdNumber`.
    void reset(unsigned long callIdNumber) {
        *this = SipSession{};
        callIdCounter = callIdNumber % 100000;
        registerIdCounter = callIdCounter - callIdCounter / 4;
    }
};

}  // namespace talvo
