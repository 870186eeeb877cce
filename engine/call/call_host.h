#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/account_block.h"
#include "engine/service_record.h"
#include "engine/sip_session.h"
#include "media/rtp_settings.h"
#include "sip/digest.h"
#include "sip/sip_identity.h"

namespace talvo {

class Call;
class CallLogStore;
class MediaPipeline;
class PhoneScreen;

// What a call uses of the phone around it. The phone engine provides it; every call into it
// happens with the engine lock held.
class CallHost {
  public:
    virtual ~CallHost() = default;

    // A SIP text to the switch, through the wire transform.
    virtual void sendToSwitch(const std::string& message) = 0;
    virtual SipIdentity sipIdentity() const = 0;
    virtual const ServiceRecord& serviceRecord() const = 0;
    virtual const AccountBlock& accountBlock() const = 0;
    virtual DigestState& digestState() = 0;
    virtual SipSession& sipSession() = 0;
    virtual PhoneScreen& phoneScreen() = 0;
    virtual CallLogStore& callLogStore() = 0;
    virtual MediaPipeline& mediaPipeline() = 0;
    // The local media port of a media leg, as session descriptions announce it.
    virtual int mediaPort(std::size_t leg) const = 0;
    // The packet settings of the media, with the peer's telephone-event payload type.
    virtual RtpSettings rtpSettings(int dtmfPayloadType) const = 0;
    // The phone-book name of `number` when it has one of two characters or more, else the
    // number itself.
    virtual std::string shownName(std::string_view number) const = 0;
    // A call connected (its talk time starts) or ended (once, whatever ended it).
    virtual void callConnected(Call& call) = 0;
    virtual void callEnded(Call& call) = 0;
    // The status line once `call` is through (its INVITE, hold or resume answered): "Hold",
    // "Connected", or what a conference shows.
    virtual void showConnected(Call& call) = 0;
    // Media of `call` started or stopped (for the diagnostic log and the sound-device notice).
    virtual void mediaStarted(Call& call) = 0;
    virtual void mediaStopped(Call& call) = 0;
};

}  // namespace talvo
