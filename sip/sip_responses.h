#pragma once

#include <string>
#include <string_view>

#include "sip/sip_requests.h"

// Answers to requests from the switch, built from the received request's own header lines.
// A line that is absent or reaches its copy limit is left out of the answer.
namespace talvo {

// 200 OK to INVITE, BYE, CANCEL, NOTIFY, OPTIONS and INFO. `answerBody` (the session
// description answer) is sent only when the request is an INVITE. `contactUri` is this
// phone's contact ("sip:user@address:port"): an INVITE that carries Record-Route lines gets
// them back with that Contact; nothing is added to any other request.
std::string buildOk(std::string_view request, std::string_view answerBody,
                    std::string_view contactUri = {});

// 183 Session Progress to an incoming INVITE; the To line gains ";tag=" `remoteTag`.
// `contactUri` as for buildOk.
std::string buildSessionProgress(std::string_view request, std::string_view remoteTag,
                                 std::string_view answerBody, const MediaOptionMarkers& markers,
                                 std::string_view contactUri = {});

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
