/*
 * Builds SIP answers by copying header lines out of the received request text through
 * copyHeaderLine, each under a length limit, after a fixed status line. buildOk and
 * buildSessionProgress first gather the Record-Route lines, but only when a RecordRoutedAnswer is
 * given and the request starts with INVITE. A non-empty result then decides whether the To tag and
 * this phone's Contact are added. The three rejections share buildRejection for Via, the optional
 * Route, From, To, Call-ID and Max-Forwards, then write their own CSeq and an empty body.
 * appendBodyOrEmpty ends both answers with the blank line and carries the body only for an INVITE.
 */
#include "sip/sip_responses.h"

#include "platform/text_search.h"

namespace talvo {
namespace {

// Copy limits for copyHeaderLine: a line that reaches its limit is dropped. Rejections use the
// narrower limit for Via, Call-ID, Max-Forwards and CSeq but this one for From and To.
constexpr std::size_t kOkLimit = 150;
constexpr std::size_t kRejectLimit = 100;
constexpr std::size_t kRecordRouteLimit = 250;

// Appends the line starting at `name` and CR LF; nothing when absent or too long.
void copyLine(std::string& out, std::string_view request, std::string_view name,
              std::size_t limit) {
    std::string line;
    copyHeaderLine(request, name, line, limit);
    appendText(out, line, 1);
}

// Every Via line from the top, stopping at the first one that reaches the limit.
void copyViaLines(std::string& out, std::string_view request, std::size_t limit) {
    // The copied line begins with "Via:", so each pass moves past at least that much and the loop
    // ends. The search restarts just after the text copied.
    static constexpr std::string_view kVia = "Via:";
    std::size_t from = 0;
    while (from < request.size()) {
        std::size_t at = containsNoCase(request.substr(from), kVia);
        if (at == kNotFound) return;
        std::string line;
        // Stopping at the first Via that cannot be copied keeps the copied lines in their order,
        // with no gap.
        if (!copyHeaderLine(request.substr(from + at), kVia, line, limit)) return;
        appendText(out, line, 1);
        from += at + line.size();
    }
}

// "Contact: <" the BYE's request-URI ">" when the request is a BYE.
void appendByeContact(std::string& out, std::string_view request) {
    // The match may lie anywhere in the request, not only at its start.
    std::size_t at = containsNoCase(request, "BYE sip:");
    if (at == kNotFound) return;
    std::string_view uri = cutAt(request.substr(at + 4), " \r\n");
    out.append("Contact: <").append(uri).append(">\r\n");
}

// The Record-Route lines of a record-routed INVITE; empty for any other request.
std::string recordRouteLines(std::string_view request) {
    static constexpr std::string_view kRecordRoute = "Record-Route:";
    std::string lines;
    // The match ignores case, so a request starting "invite" also counts.
    if (!startsWithNoCase(request, "INVITE")) return lines;
    std::size_t from = 0;
    while (from < request.size()) {
        std::size_t at = containsNoCase(request.substr(from), kRecordRoute);
        if (at == kNotFound) break;
        std::string line;
        copyHeaderLine(request.substr(from + at), kRecordRoute, line, kRecordRouteLimit);
        // The search advances past the name alone, not the copied line, so it still moves on when
        // a line was too long to copy and was left out.
        from += at + kRecordRoute.size();
        appendText(lines, line, 1);
    }
    return lines;
}

// The To line, with `tag` added when the line has none.
void appendToLine(std::string& out, std::string_view request, std::string_view tag) {
    std::string to;
    if (!copyHeaderLine(request, "To:", to, kOkLimit)) return;
    out.append(to);
    // The tag is added only when one is given and the To line has none. When the request has no To
    // line at all, nothing is written.
    if (!tag.empty() && containsNoCase(to, ";tag=") == kNotFound) out.append(";tag=").append(tag);
    out.append("\r\n");
}

// Ends the header block. A request that is not an INVITE gets "Content-Length: 0" and the blank
// line. An INVITE gets the SDP type and the body's length, even 0, then the body. A 240-byte body,
// for example, gives "Content-Length: 240".
void appendBodyOrEmpty(std::string& out, std::string_view request, std::string_view body) {
    if (!startsWithNoCase(request, "INVITE")) {
        out.append("Content-Length: 0\r\n\r\n");
        return;
    }
    out.append("Content-Type: application/sdp\r\nContent-Length: ");
    appendNumber(out, body.size());
    out.append("\r\n\r\n").append(body);
}

// `statusLine` must already end in CR LF. The caller's `recordRoute` becomes a Route line right
// after the Via line. CSeq is left to the callers because the 487 writes its own.
std::string buildRejection(std::string_view statusLine, std::string_view request,
                           std::string_view recordRoute) {
    std::string out(statusLine);
    copyLine(out, request, "Via:", kRejectLimit);
    if (!recordRoute.empty()) out.append("Route: ").append(recordRoute).append("\r\n");
    copyLine(out, request, "From:", kOkLimit);
    copyLine(out, request, "To:", kOkLimit);
    copyLine(out, request, "Call-ID:", kRejectLimit);
    copyLine(out, request, "Max-Forwards:", kRejectLimit);
    return out;
}

}  // namespace

std::string buildOk(std::string_view request, std::string_view answerBody,
                    const RecordRoutedAnswer* routed) {
    // `routes` is non-empty only when `routed` is non-null, so `routed` is dereferenced below only
    // after that test.
    std::string routes = routed ? recordRouteLines(request) : std::string();
    std::string out = "SIP/2.0 200 OK\r\n";
    // The 200 copies every Via line; the 183 and the rejections copy only the first.
    copyViaLines(out, request, kOkLimit);
    copyLine(out, request, "From:", kOkLimit);
    appendToLine(out, request, routes.empty() ? std::string_view() : routed->toTag);
    copyLine(out, request, "Call-ID:", kOkLimit);
    appendByeContact(out, request);
    copyLine(out, request, "Max-Forwards:", kOkLimit);
    copyLine(out, request, "CSeq:", kOkLimit);
    if (!routes.empty())
        out.append(routes).append("Contact: <").append(routed->contactUri).append(">\r\n");
    appendBodyOrEmpty(out, request, answerBody);
    return out;
}

std::string buildSessionProgress(std::string_view request, std::string_view remoteTag,
                                 std::string_view answerBody, const MediaOptionMarkers& markers,
                                 const RecordRoutedAnswer* routed) {
    std::string routes = routed ? recordRouteLines(request) : std::string();
    std::string out = "SIP/2.0 183 Session Progress\r\n";
    copyLine(out, request, "Via:", kOkLimit);
    copyLine(out, request, "From:", kOkLimit);
    std::string to;
    // The 183 always appends ";tag=" `remoteTag`, even when the To line already has a tag or
    // `remoteTag` is empty.
    if (copyHeaderLine(request, "To:", to, kOkLimit))
        out.append(to).append(";tag=").append(remoteTag).append("\r\n");
    copyLine(out, request, "Call-ID:", kOkLimit);
    copyLine(out, request, "Max-Forwards:", kOkLimit);
    copyLine(out, request, "CSeq:", kOkLimit);
    if (!routes.empty())
        out.append(routes).append("Contact: <").append(routed->contactUri).append(">\r\n");
    appendBodyOrEmpty(out, request, answerBody);
    // The markers follow the body, so Content-Length does not count them.
    out.append(mediaOptionMarkerText(markers));
    return out;
}

std::string buildBusyHere(std::string_view request, std::string_view recordRoute) {
    std::string out = buildRejection("SIP/2.0 486 Busy Here\r\n", request, recordRoute);
    copyLine(out, request, "CSeq:", kRejectLimit);
    out.append("Content-Length: 0\r\n\r\n");
    return out;
}

std::string buildCallDoesNotExist(std::string_view request) {
    std::string out =
        buildRejection("SIP/2.0 481 Call/Transaction Does Not Exist\r\n", request, "");
    copyLine(out, request, "CSeq:", kRejectLimit);
    out.append("Content-Length: 0\r\n\r\n");
    return out;
}

std::string buildRequestTerminated(std::string_view cancel, std::string_view recordRoute,
                                   unsigned long cancelCSeq) {
    std::string out = buildRejection("SIP/2.0 487 Request Terminated\r\n", cancel, recordRoute);
    out.append("CSeq: ");
    // The number comes from `cancelCSeq`, not from the request. A value of 2, for example, gives
    // "CSeq: 2 INVITE".
    appendNumber(out, cancelCSeq);
    out.append(" INVITE\r\nContent-Length: 0\r\n\r\n");
    return out;
}

}  // namespace talvo
