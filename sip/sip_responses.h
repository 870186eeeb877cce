#pragma once

#include <string>
#include <string_view>

#include "sip/sip_requests.h"

// Answers to requests from the switch, built from the received request's own header lines.
// A line that is absent or reaches its copy limit is left out of the answer.
namespace talvo {

// What an answer to an INVITE that a proxy record-routed adds, so that the caller's requests
// within the dialog come back through the same proxies, as standard proxies need: the
// Record-Route lines again, this phone's Contact, and (in the 200) the dialog's To tag.
// Nothing is added to an answer to any other request.
struct RecordRoutedAnswer {
    std::string_view contactUri;  // "sip:user@address:port"
    std::string_view toTag;       // the tag of this phone's 183
};

// 200 OK to INVITE, BYE, CANCEL, NOTIFY, OPTIONS and INFO. `answerBody` (the session
// description answer) is sent only when the request is an INVITE.
std::string buildOk(std::string_view request, std::string_view answerBody,
                    const RecordRoutedAnswer* routed = nullptr);

// 183 Session Progress to an incoming INVITE; the To line gains ";tag=" `remoteTag`.
std::string buildSessionProgress(std::string_view request, std::string_view remoteTag,
                                 std::string_view answerBody, const MediaOptionMarkers& markers,
                                 const RecordRoutedAnswer* routed = nullptr);

// 486 Busy Here.
std::string buildBusyHere(std::string_view request, std::string_view recordRoute);

// 481 Call/Transaction Does Not Exist: the request names no dialog or transaction of this
// phone.
std::string buildCallDoesNotExist(std::string_view request);

// 487 Request Terminated for the INVITE a CANCEL ends, built from the CANCEL; its CSeq line
// names the CANCEL's number and the INVITE method.
std::string buildRequestTerminated(std::string_view cancel, std::string_view recordRoute,
                                   unsigned long cancelCSeq);

}  // namespace talvo
